/*
 * Carries out the core submenu's three commands. The key-assignments command loads a component
 * library from the core folder and runs its entry, found by ordinal, with the services table, the
 * main window and the configuration file path. It then unloads the library, or shows a warning
 * when the library or entry cannot be found. The web command opens the configured address through
 * ShellRequest, and the About command runs the About box as a modal dialog.
 */
#include "core_commands.h"

#include <commctrl.h>
#include <stdio.h>

#include "about_box.h"
#include "api_dll.h"
#include "core_services.h"
#include "core_values.h"
#include "dialogs.h"
#include "shell_request.h"
#include "show_message.h"
#include "path_expand.h"
#include "string_ids.h"

namespace core {
namespace {

typedef void(__stdcall* KeyAssignmentsEntry)(const CoreServices* services, HWND mainWindow,
                                             const char* configFile);

constexpr size_t kWebAddressCapacity = 260;
constexpr const char* kWebSchemes[] = {"http://", "https://"};

bool IsHttpAddress(const char* address) {
  for (const char* scheme : kWebSchemes) {
    const int length = lstrlenA(scheme);
    if (CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, address, length, scheme, length) ==
            CSTR_EQUAL &&
        address[length] != '\0')
      return true;
  }
  return false;
}

}  // namespace

void ReadWebSiteAddress(char* address, size_t capacity) {
  char setting[kWebAddressCapacity] = "";
  ApiConfigReadString(kWebSiteSection, kWebSiteKey, setting, sizeof setting, configBase,
                      kConfigFlags);
  // Only a web address: the setting must not turn the command into starting a program.
  const char* chosen = IsHttpAddress(setting) ? setting : kDefaultWebSite;
  // lstrcpynA cuts the address to capacity minus one characters and terminates it.
  lstrcpynA(address, chosen, (int)capacity);
}

uint32_t __stdcall KeyAssignmentsCommand(uint32_t) {
  char component[kShellPathCapacity];
  char configFile[kShellPathCapacity];
  // The component's path is the longer one: when it fits, so does the configuration file's.
  const bool fits = JoinInto(component, sizeof component, coreFolder, kKeyAssignmentsComponent) &&
                    JoinInto(configFile, sizeof configFile, configBase, kConfigFileExtension);
  // Nothing is loaded when either path was cut short.
  HMODULE library = fits ? LoadLibraryA(component) : nullptr;
  const auto entry = library ? (KeyAssignmentsEntry)(void*)GetProcAddress(
                                   library, MAKEINTRESOURCEA(kKeyAssignmentsEntryOrdinal))
                             : nullptr;
  if (entry) {
    // The component has finished everything, its dialog included, when its entry returns.
    entry(&coreServices, mainWindow, configFile);
  } else {
    // Sized for the core folder plus the component name; snprintf cuts anything longer.
    char shown[kCorePathCapacity + sizeof kKeyAssignmentsComponent];
    snprintf(shown, sizeof shown, "%s%s", coreFolder, kKeyAssignmentsComponent);
    ShowMessage(instance, MAKEINTRESOURCEA(kStrTitleWarning),
                MAKEINTRESOURCEA(kStrCannotLoadLibrary), KLCX_MESSAGE_STYLE, KLCX_SEVERITY_WARNING,
                shown);
  }
  // The library is freed also when it loaded but had no entry at that ordinal.
  if (library) FreeLibrary(library);
  return 0;
}

uint32_t __stdcall WebSiteCommand(uint32_t) {
  char address[kWebAddressCapacity];
  ReadWebSiteAddress(address, sizeof address);
  return (uint32_t)ShellRequest(address, nullptr, nullptr, nullptr);
}

uint32_t __stdcall AboutCommand(uint32_t) {
  // The About box holds a list view, whose window class must be registered before the dialog is
  // created.
  const INITCOMMONCONTROLSEX listViews = {sizeof listViews, ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&listViews);
  // The About procedure is passed as a dialog procedure, so this dialog goes through the
  // open-dialog table just as a module's does.
  return (uint32_t)RunModalDialog(instance, kAboutDialogId, AboutDialogProc);
}

}  // namespace core
