/*
 * Defines the core's shared values at their start values; ForgetHostValues resets only those taken
 * from the host, leaving instance and coreStopping as they are.
 */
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
ModuleDescriptor* builtInModule = nullptr;
bool coreStopping = false;

void ForgetHostValues() {
  coreFolder[0] = configBase[0] = '\0';
  mainWindow = nullptr;
  simVersion = simBuild = 0;
  simConnectHandle = nullptr;
  builtInModule = nullptr;
}

}  // namespace core
