// Shows one of the core's dialogs for a screenshot (scripts/dialog-screenshot.sh):
//   dialog_gallery module   the sample module's dialog in the common frame
//   dialog_gallery message  a message box of the core through KoltMB.dll
//   dialog_gallery keys     the key-assignment dialog of bindex.dll on a sample configuration
#include <windows.h>

#include <string.h>

#include <string>

#include "addon_door.h"
#include "core_host.h"
#include "core_services.h"
#include "core_values.h"
#include "ui_support.h"
#include "show_message.h"
#include "module_loader.h"

namespace {

// The core's record and two modules' records, as a user's configuration might hold them.
constexpr char kSampleKeys[] =
    "[Keys]\r\nTarvenn CORE=C:\\FSX\\Kolt\\KoltCoreX.dll\r\n"
    "Tarvenn Ground Ops=C:\\FSX\\Kolt\\bin\\KoltGOps_AP.dll\r\n"
    "Tarvenn Jetways=C:\\FSX\\Kolt\\bin\\KoltJWay_AP.dll\r\n"
    "[Tarvenn CORE]\r\nCode0=855\r\nName0=Cycle transp. interf. windows\r\n"
    "[Tarvenn Ground Ops]\r\nCode0=583\r\nName0=Call pushback\r\nCode1=580\r\n"
    "Name1=Request de-icing\r\nCode2=374\r\nName2=Ground power on/off\r\n"
    "[Tarvenn Jetways]\r\nCode0=586\r\nName0=Move jetway\r\n";

int ShowKeyAssignments() {
  const std::string config = std::string(core::configBase) + ".CFG";
  HANDLE file = CreateFileA(config.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, kSampleKeys, sizeof kSampleKeys - 1, &written, nullptr);
  CloseHandle(file);
  typedef int32_t(__stdcall * Entry)(const CoreServices*, HWND, const char*);
  HMODULE component = LoadLibraryA((ProgramFolder() + "bindex.dll").c_str());
  Entry entry = component ? (Entry)(void*)GetProcAddress(component, MAKEINTRESOURCEA(1)) : nullptr;
  if (!entry) return 1;
  core::UiInit();
  entry(&core::coreServices, nullptr, config.c_str());
  core::UiDeinit();
  FreeLibrary(component);
  DeleteFileA(config.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  core::instance = GetModuleHandleA(nullptr);
  lstrcpyA(core::coreFolder, ProgramFolder().c_str());
  lstrcpyA(core::configBase, (ProgramFolder() + "KoltGallery").c_str());
  if (strcmp(argv[1], "keys") == 0) return ShowKeyAssignments();
  if (strcmp(argv[1], "module") == 0) {
    ModuleDescriptor* sample = nullptr;
    if (core::LoadModule("$sample_module.dll", &sample, core::coreFolder) != 0) return 1;
    uint32_t state = 0;
    core::AddonDoor::Call(core::kRunModuleCommand, 3, sample->commands[3], (KlcxWord)0, &state);
    core::UnloadModule(&sample);
  } else {
    core::UiInit();
    core::ShowMessage(core::instance, (const char*)108, (const char*)112, KLCX_MESSAGE_STYLE,
                      KLCX_SEVERITY_ERROR, "C:\\FSX\\Kolt\\bin\\KoltXYZ.dll");
    core::UiDeinit();
  }
  return 0;
}
