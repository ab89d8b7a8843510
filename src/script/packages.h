// Script packages: the "*.q_ap" files in the core's "Q_AP\" folder, each naming one module or
// script image to load at start-up.
#pragma once
#include <stdint.h>

#include "klcx_module.h"
#include "loaded_script.h"

namespace core {

// The image flag that keeps an image loaded but never started.
constexpr uint32_t kScriptInactive = 0x2;

// Results of PackageScan.
constexpr int32_t kScanComplete = 1;
constexpr int32_t kScanScriptListFull = 0;
constexpr int32_t kScanModuleListFull = -1;

// Loads what every package names and starts the images. 1 after a complete scan (also with no
// package folder), -1 when the module list cannot grow, 0 when the script list cannot grow.
int32_t PackageScan();

// Creates the image's menu items and runs its start program; false when an item is refused.
bool ScriptImageStart(LoadedScript& record);
// Runs the stop program and unloads the modules of the image's module table.
void ScriptImageStop(LoadedScript& record);

// Unloads the package modules, then stops and releases every image.
void PackageShutdown();

// The modules loaded from packages, in load order (null once unloaded).
uint32_t PackageModuleCount();
ModuleDescriptor* PackageModule(uint32_t index);

}  // namespace core
