#include <windows.h>

#include "core_values.h"

// The instance handle is recorded before anything else: resources, dialogs and window
// classes all need it.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  core::instance = instance;
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
  return TRUE;
}
