/* bindex.dll, the key-assignment component. The core runs its entry (export ordinal 1) from
 * its "Key assignments..." menu item with the services table, the simulator's main window and
 * the configuration file that holds the settings records, and unloads the DLL as soon as the
 * entry returns: the dialog is closed, the records are written and the main window is told by
 * then. */
#include <windows.h>

#include <stdio.h>

#include "key_dialog.h"
#include "key_records.h"
#include "klcx_module.h"
#include "klcx_resources.h"

enum { kMessageCapacity = 1024 };
/* The key-assignments-changed signal: a key-down with key code 0 on the main window. */
enum { kKeysChangedKeyCode = 0 };

static HINSTANCE componentInstance;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) componentInstance = instance;
  return TRUE;
}

/* The texts of the dialog are in the core's string table: the module that holds the
 * services. */
static HINSTANCE CoreInstance(const CoreServices* services) {
  HMODULE core = NULL;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     (LPCSTR)(void*)services->GetCoreVersion, &core);
  return core;
}

/* A message of the core's own: core string id with "%s" replaced by insert. */
static void ShowError(const CoreServices* services, HINSTANCE core, UINT id, const char* insert) {
  char format[kMessageCapacity] = "";
  char text[kMessageCapacity];
  LoadStringA(core, id, format, sizeof format);
  snprintf(text, sizeof text, format, insert);
  /* The text is an insert, so a "%" in a path stays as it is. */
  services->ShowMessage(core, MAKEINTRESOURCEA(KLCX_STR_TITLE_ERROR), "%1", KLCX_MESSAGE_STYLE,
                        KLCX_SEVERITY_ERROR, text);
}

/* Returns how many records were written; the core does not use it. */
int32_t __stdcall KeyAssignmentsEntry(const CoreServices* services, HWND mainWindow,
                                      const char* configPath) {
  if (!services || !configPath) return 0;
  const HINSTANCE core = CoreInstance(services);
  KeyRecordList records;
  switch (LoadKeyRecords(configPath, &records)) {
    case kLoadCannotOpen:
      ShowError(services, core, KLCX_STR_CANNOT_OPEN_FILE, configPath);
      return 0;
    case kLoadOutOfMemory:
      ShowError(services, core, KLCX_STR_OUT_OF_MEMORY, "");
      return 0;
    case kLoadOk:
      break;
  }
  int saved = 0;
  const INT_PTR result = RunKeyDialog(services, componentInstance, core, &records);
  if (result == kKeyDialogOutOfMemory) {
    ShowError(services, core, KLCX_STR_OUT_OF_MEMORY, "");
  } else if (result == -1) {
    ShowError(services, core, KLCX_STR_KEY_DIALOG_FAILED, "");
  } else if (result == IDOK) {
    saved = SaveChangedKeyRecords(services, &records);
    /* Every record is in the file before the core is told to read it again. */
    if (saved > 0 && mainWindow) SendMessageA(mainWindow, WM_KEYDOWN, kKeysChangedKeyCode, 0);
  }
  FreeKeyRecords(&records);
  return saved;
}
