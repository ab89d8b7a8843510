// The simulator's main window (ordinal 13), its folder (67), the state record (304), and
// the reset of the whole stand-in between runs.
#include <string.h>

#include "api_dll.h"
#include "sim_probe.h"

// The state record of data export 304; the scheduler hold word sits at kStateSchedulerPaused, and
// SimCtl_Reset zeroes the whole record.
uint8_t ApiStateRecord[kStateRecordSize] = {};

void ResetFramePump();
void ResetConfigStore();
void ResetMenuTree();

namespace {

HWND mainWindow = nullptr;
char shellFolder[kShellFolderCapacity] = "";

}  // namespace

// The second word is always 0.
extern "C" void __stdcall ApiGetMainWindow(HWND* window, uint32_t* second) {
  *window = mainWindow;
  *second = 0;
}

extern "C" void __stdcall ApiGetShellFolder(char* buffer, uint32_t capacity) {
  if (capacity == 0) return;
  // An empty folder, at start or after SimCtl_Reset, is filled from the current directory on first
  // read.
  if (shellFolder[0] == '\0') {
    // Until told otherwise, the simulator's folder is the current folder.
    const DWORD length = GetCurrentDirectoryA(sizeof shellFolder - 1, shellFolder);
    // The backslash is added only when the call succeeded and left room for it and the terminator.
    if (length > 0 && length < sizeof shellFolder - 1 && shellFolder[length - 1] != '\\') {
      strcat(shellFolder, "\\");
    }
  }
  const size_t length = strnlen(shellFolder, capacity - 1);
  memcpy(buffer, shellFolder, length);
  buffer[length] = '\0';
}

SIM_CONTROL_API void SimCtl_SetMainWindow(HWND window) { mainWindow = window; }

SIM_CONTROL_API void SimCtl_SetShellFolder(const char* folder) {
  const size_t length = strnlen(folder, sizeof shellFolder - 1);
  memcpy(shellFolder, folder, length);
  shellFolder[length] = '\0';
}

SIM_CONTROL_API uint8_t* SimCtl_StateRecord() { return ApiStateRecord; }

SIM_CONTROL_API void SimCtl_SetSchedulerHold(uint32_t hold) {
  memcpy(ApiStateRecord + kStateSchedulerPaused, &hold, sizeof hold);
}

SIM_CONTROL_API void SimCtl_Reset() {
  ResetFramePump();
  ResetConfigStore();
  ResetMenuTree();
  SimCtl_FailArrayAppends(0);
  SimCtl_SetDrawContext(0);
  memset(ApiStateRecord, 0, sizeof ApiStateRecord);
  mainWindow = nullptr;
  shellFolder[0] = '\0';
}
