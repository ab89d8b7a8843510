// Add-on modules: loading a module DLL and checking its descriptor, unloading it, and running
// its commands on demand through a ModuleRecord.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "klcx_module.h"

namespace core {

// Expanded module paths, terminator included.
constexpr size_t kModulePathCapacity = 520;
// Every module exports its descriptor under this ordinal.
constexpr uint16_t kDescriptorOrdinal = 1;

// 0 with *descriptor set; -1 with *descriptor unchanged and one level-1 log line.
extern "C" int32_t __stdcall LoadModule(const char* path, ModuleDescriptor** descriptor,
                                        const char* folder);
// 0 with *descriptor set to 0; -1 when there was nothing to unload (a descriptor the loader
// does not hold is never read), or for a module the core keeps (logged).
extern "C" int32_t __stdcall UnloadModule(ModuleDescriptor** descriptor);
// The command's result, or 0 when the module cannot be loaded (the user is told).
extern "C" int32_t __stdcall CallModule(ModuleRecord* record, uint32_t command, KlcxWord parameter,
                                        const char* folder);

// How a command call through a module record went.
enum ModuleCallOutcome : uint32_t {
  kModuleCommandRan = 0,
  kModuleNotLoaded = 1,       // the module could not be loaded (the user was told)
  kModuleCommandEmpty = 2,    // the command word holds 0
  kModuleCommandOutside = 3,  // the command word, or its address, lies outside the module
};
// CallModule's steps; *result receives the command's result, or 0 when none ran.
ModuleCallOutcome CallModuleChecked(ModuleRecord* record, uint32_t command, KlcxWord parameter,
                                    const char* folder, int32_t* result);
// Unloads the record's module when it is loaded and clears its descriptor word.
void UnloadRecordModule(ModuleRecord* record);

// The core keeps this module for itself (the network module): UnloadModule refuses it until
// UnloadCoreModule gives it up and unloads it.
void HoldModuleForCore(const ModuleDescriptor* descriptor);
int32_t UnloadCoreModule(ModuleDescriptor** descriptor);

// True for a descriptor that LoadModule returned and UnloadModule has not unloaded since.
bool ModuleDescriptorKnown(const ModuleDescriptor* descriptor);

// A module's display name; "" when its descriptor has none.
const char* ModuleName(const ModuleDescriptor* descriptor);

}  // namespace core
