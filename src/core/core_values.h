// Process-wide values of the core, set by Init and read by several subsystems; Deinit returns
// them to their start values (the log functions stay: a core kept loaded still logs).
#pragma once
#include <windows.h>

#include <stdint.h>

#include "host_info.h"

// Folder and configuration-name buffers, terminator included.
constexpr size_t kCorePathCapacity = 264;
// The configuration file's base name, appended to the core folder.
constexpr char kConfigBaseName[] = "KoltCore";

struct ModuleDescriptor;

namespace core {

extern HINSTANCE instance;
extern LogTextFn logText;
extern LogFn logFormat;
extern char coreFolder[kCorePathCapacity];
extern char configBase[kCorePathCapacity];
extern HWND mainWindow;
extern uint32_t simVersion;
extern uint32_t simBuild;
extern HANDLE simConnectHandle;
extern ModuleDescriptor* builtInModule;
// Set by the first step of Deinit and cleared by Init (service_checks.h).
extern bool coreStopping;

// The values Init takes from the host back to their start values; the log functions stay.
void ForgetHostValues();

}  // namespace core
