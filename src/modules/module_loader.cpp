#include "module_loader.h"

#include <windows.h>

#include "addr32.h"
#include "core_services.h"
#include "core_values.h"
#include "log.h"
#include "messages.h"
#include "path_expand.h"
#include "strings.h"

namespace core {
namespace {

constexpr char kNotCompatible[] = "Module NOT COMPATIBLE with KoltCoreX: %1\r\n";
constexpr char kSimNotCompatible[] = "Module NON-COMPATIBLE with FS X VERSION: %1\r\n";

// The reason a loaded DLL is refused, or null when its descriptor is acceptable.
const char* Refusal(const ModuleDescriptor* descriptor) {
  if (!descriptor) return kNotCompatible;
  if (descriptor->requiredCoreVersion < KLCX_REQUIRED_CORE_VERSION_MIN ||
      descriptor->requiredCoreVersion > KLCX_REQUIRED_CORE_VERSION_MAX) {
    return kNotCompatible;
  }
  if (descriptor->simCompatible == 0) return kSimNotCompatible;
  return nullptr;
}

// Commands start at descriptor word 9 and run as far as the module's own list does.
KlcxModuleCommandFn CommandEntry(const ModuleDescriptor* descriptor, uint32_t index) {
  const KlcxWord* words = (const KlcxWord*)descriptor;
  return (KlcxModuleCommandFn)words[KLCX_DESCRIPTOR_COMMAND_WORD + index];
}

// Loads the record's module into its 32-bit descriptor word; false when that failed.
bool LoadRecordModule(ModuleRecord& record, const char* path, const char* folder) {
  ModuleDescriptor* loaded = nullptr;
  if (!path || LoadModule(path, &loaded, folder) != 0) return false;
  if (addr32::Store(record.descriptor, loaded)) return true;
  LogFormat("Module loaded above 4 GB, not usable from a module record: %1\r\n", kLogFailure,
            path);
  UnloadModule(&loaded);
  return false;
}

}  // namespace

extern "C" int32_t __stdcall LoadModule(const char* path, ModuleDescriptor** descriptorOut,
                                        const char* folder) {
  char expanded[kModulePathCapacity];
  if (!path || !descriptorOut || !ExpandPathInto(path, folder, expanded, sizeof expanded)) {
    LogFormat("Module path missing or too long: %1\r\n", kLogFailure, path ? path : "(null)");
    return -1;
  }
  const HMODULE module = LoadLibraryA(expanded);
  if (!module) {
    LogFormat("Module FAILED to load with error %2!d!: %1\r\n", kLogFailure, expanded,
              GetLastError());
    return -1;
  }
  auto* descriptor =
      (ModuleDescriptor*)(void*)GetProcAddress(module, MAKEINTRESOURCEA(kDescriptorOrdinal));
  if (const char* refusal = Refusal(descriptor)) {
    LogFormat(refusal, kLogFailure, expanded);
    FreeLibrary(module);
    return -1;
  }
  descriptor->module = (KlcxWord)module;
  descriptor->services = &coreServices;
  if (descriptor->init && descriptor->init() != 0) {
    LogFormat("Module FAILED to initialize itself: %1\r\n", kLogFailure, expanded);
    FreeLibrary(module);
    return -1;
  }
  *descriptorOut = descriptor;
  LogFormat("Module loaded at %2!08X!: %1\r\n", kLogProgress, expanded, module);
  return 0;
}

extern "C" int32_t __stdcall UnloadModule(ModuleDescriptor** descriptorSlot) {
  if (!descriptorSlot || !*descriptorSlot || (*descriptorSlot)->module == 0) return -1;
  ModuleDescriptor* descriptor = *descriptorSlot;
  const HMODULE module = (HMODULE)descriptor->module;
  if (descriptor->deinit) descriptor->deinit();
  LogFormat("Module unloaded from %1!08X!\r\n", kLogProgress, module);
  FreeLibrary(module);
  *descriptorSlot = nullptr;
  return 0;
}

extern "C" int32_t __stdcall CallModule(ModuleRecord* record, uint32_t command,
                                        KlcxWord parameter, const char* folder) {
  if (!record) return 0;
  const char* path = addr32::Load<const char>(record->path);
  if (record->descriptor == 0 && !LoadRecordModule(*record, path, folder)) {
    ShowMessage(instance, MAKEINTRESOURCEA(kStrTitleError),
                MAKEINTRESOURCEA(kStrCannotLoadLibrary), kMessageStyle, kSeverityError,
                path ? path : "");
    return 0;
  }
  ModuleDescriptor* descriptor = addr32::Load<ModuleDescriptor>(record->descriptor);
  const KlcxModuleCommandFn entry = CommandEntry(descriptor, command);
  if (!entry) {
    LogFormat("Module command %2!u! is empty: %1\r\n", kLogFailure, path ? path : "", command);
    return 0;
  }
  const uint32_t stateBefore = record->state;
  const int32_t result = entry(parameter, &record->state);
  if (record->state == 0 && UnloadModule(&descriptor) == 0) record->descriptor = 0;
  // Bits set before the call survive it, even when the module is gone.
  record->state |= stateBefore;
  return result;
}

const char* ModuleName(const ModuleDescriptor* descriptor) {
  return descriptor && descriptor->name ? descriptor->name : "";
}

}  // namespace core
