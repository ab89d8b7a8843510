#include "core_values.h"

namespace core {

HINSTANCE instance = nullptr;
LogTextFn logText = nullptr;
LogFn logFormat = nullptr;
char coreFolder[kCorePathCapacity] = "";
char configBase[kCorePathCapacity] = "";
HWND mainWindow = nullptr;
uint32_t simVersion = 0;
uint32_t simBuild = 0;
HANDLE simConnectHandle = nullptr;
bool deferredStarted = false;
WNDPROC savedWindowProc = nullptr;
ModuleDescriptor* builtInModule = nullptr;

}  // namespace core
