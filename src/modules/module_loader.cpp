#include "module_loader.h"

#include <windows.h>

#include <string.h>

#include "addon_door.h"
#include "addr32.h"
#include "core_services.h"
#include "core_values.h"
#include "load_error.h"
#include "fault_record.h"
#include "log.h"
#include "log_limit.h"
#include "show_message.h"
#include "path_expand.h"
#include "switched_off.h"
#include "string_ids.h"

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

// Module records live in script images at any alignment: their words are copied, not
// dereferenced.
constexpr size_t kRecordDescriptor = 0;
constexpr size_t kRecordPath = 4;
constexpr size_t kRecordState = 8;

uint32_t RecordWord(const ModuleRecord* record, size_t offset) {
  uint32_t value;
  memcpy(&value, (const uint8_t*)record + offset, sizeof value);
  return value;
}
void SetRecordWord(ModuleRecord* record, size_t offset, uint32_t value) {
  memcpy((uint8_t*)record + offset, &value, sizeof value);
}

// The modules LoadModule handed out and UnloadModule has not unloaded as often, with the
// bounds of their images: descriptor words and command words are checked against them.
struct LoadedModule {
  const ModuleDescriptor* descriptor;
  uintptr_t base;
  uintptr_t size;
  uint32_t loads;
  bool coreHeld;  // one of the loads is the core's own, which the module service cannot undo
};
// Far above the modules any installation loads at once; a load beyond it is refused.
constexpr uint32_t kMaxLoadedModules = 256;
LoadedModule loadedModules[kMaxLoadedModules];
uint32_t loadedModuleCount = 0;
// The last LoadModule failed because the module is switched off: the pilot knows already.
bool lastLoadSwitchedOff = false;

LoadedModule* FindLoaded(const ModuleDescriptor* descriptor) {
  if (!descriptor) return nullptr;
  for (uint32_t i = 0; i < loadedModuleCount; ++i)
    if (loadedModules[i].descriptor == descriptor) return &loadedModules[i];
  return nullptr;
}

// The bytes the loader mapped for the module, from its own PE headers.
uintptr_t ImageSize(HMODULE module) {
  const auto* dos = (const IMAGE_DOS_HEADER*)module;
  const auto* headers = (const IMAGE_NT_HEADERS*)((const uint8_t*)module + dos->e_lfanew);
  return headers->OptionalHeader.SizeOfImage;
}

bool Holds(const LoadedModule& module, uint64_t address, uint64_t width) {
  return address >= module.base && address + width <= (uint64_t)module.base + module.size;
}

// Whether the address lies in a section of the module's image that holds code. The headers
// are read from the mapped image, every read checked against the image's size: a module may
// have written over its own headers.
bool InCode(const LoadedModule& module, uintptr_t address) {
  const auto* image = (const uint8_t*)module.base;
  IMAGE_DOS_HEADER dos;
  if (!Holds(module, module.base, sizeof dos)) return false;
  memcpy(&dos, image, sizeof dos);
  const uint64_t headersAt = (uint64_t)module.base + (uint32_t)dos.e_lfanew;
  IMAGE_NT_HEADERS headers;
  if (dos.e_magic != IMAGE_DOS_SIGNATURE || !Holds(module, headersAt, sizeof headers)) return false;
  memcpy(&headers, (const void*)(uintptr_t)headersAt, sizeof headers);
  if (headers.Signature != IMAGE_NT_SIGNATURE) return false;
  const uint64_t sectionsAt = headersAt + offsetof(IMAGE_NT_HEADERS, OptionalHeader) +
                              headers.FileHeader.SizeOfOptionalHeader;
  const uint64_t offset = address - module.base;
  for (uint32_t i = 0; i < headers.FileHeader.NumberOfSections; ++i) {
    IMAGE_SECTION_HEADER section;
    const uint64_t at = sectionsAt + (uint64_t)i * sizeof section;
    if (!Holds(module, at, sizeof section)) return false;
    memcpy(&section, (const void*)(uintptr_t)at, sizeof section);
    if (!(section.Characteristics & IMAGE_SCN_MEM_EXECUTE)) continue;
    const uint32_t span = section.Misc.VirtualSize ? section.Misc.VirtualSize
                                                   : section.SizeOfRawData;
    if (offset >= section.VirtualAddress && offset < (uint64_t)section.VirtualAddress + span)
      return true;
  }
  return false;
}

void Register(const ModuleDescriptor* descriptor, HMODULE module, const char* path) {
  if (LoadedModule* known = FindLoaded(descriptor)) {
    ++known->loads;
    return;
  }
  loadedModules[loadedModuleCount++] = {descriptor, (uintptr_t)module, ImageSize(module), 1, false};
  FaultPlaceAdd((uintptr_t)module, ImageSize(module), path, descriptor->name);
}

// True when this was the module's last load: its library goes with the next free.
bool Unregister(const ModuleDescriptor* descriptor) {
  LoadedModule* known = FindLoaded(descriptor);
  if (!known || --known->loads > 0) return false;
  *known = loadedModules[--loadedModuleCount];
  return true;
}

// A module may unload itself, or the module that called it, from a command, a key listener
// or a callback: its library is freed only once the outermost call through the door has
// returned to the core, so no call returns into unmapped code. Its address range stays with
// the fault record until then, so a fault in its deinit or on the way back still names it.
struct PendingFree {
  HMODULE module;
  uint32_t count;
  uint32_t lastLoads;  // of these frees, the ones that end the module's place in the record
};
PendingFree pendingFrees[kMaxLoadedModules];
uint32_t pendingFreeCount = 0;

void FreeNow(HMODULE module, bool lastLoad) {
  FreeLibrary(module);
  if (lastLoad) FaultPlaceRemove((uintptr_t)module);
}

void FreePendingLibraries() {
  while (pendingFreeCount > 0) {
    const PendingFree pending = pendingFrees[--pendingFreeCount];
    for (uint32_t i = 0; i < pending.count; ++i) FreeNow(pending.module, i < pending.lastLoads);
  }
}

void FreeModuleLibrary(HMODULE module, bool lastLoad) {
  if (LibraryFreeMustWait()) {
    SetOutermostReturnHook(FreePendingLibraries);
    for (uint32_t i = 0; i < pendingFreeCount; ++i) {
      if (pendingFrees[i].module == module) {
        ++pendingFrees[i].count;
        pendingFrees[i].lastLoads += lastLoad ? 1 : 0;
        return;
      }
    }
    if (pendingFreeCount < kMaxLoadedModules) {
      pendingFrees[pendingFreeCount++] = {module, 1, lastLoad ? 1u : 0u};
      return;
    }
    // More distinct libraries than can be loaded at once: this one goes now.
  }
  FreeNow(module, lastLoad);
}

// Commands start at descriptor word 9 and run as far as the module's own list does, which
// the core cannot know: a word outside the module's image, or an entry outside its code
// (the word after the last command is often the module's data), is refused.
bool CommandEntry(const LoadedModule& module, uint32_t index,
                  KlcxAddonCode<KlcxModuleCommandFn>& entry) {
  const uint64_t word = (uint64_t)(uintptr_t)module.descriptor +
                        ((uint64_t)KLCX_DESCRIPTOR_COMMAND_WORD + index) * sizeof(KlcxWord);
  if (!Holds(module, word, sizeof(KlcxWord))) return false;
  KlcxWord value;
  memcpy(&value, (const void*)(uintptr_t)word, sizeof value);
  if (value != 0 && (!Holds(module, value, 1) || !InCode(module, value))) return false;
  entry = (KlcxModuleCommandFn)value;
  return true;
}

// Loads the record's module into its 32-bit descriptor word; false when that failed.
bool LoadRecordModule(ModuleRecord* record, const char* path, const char* folder) {
  ModuleDescriptor* loaded = nullptr;
  if (!path || LoadModule(path, &loaded, folder) != 0) return false;
  uint32_t word = 0;
  if (addr32::Store(word, loaded)) {
    SetRecordWord(record, kRecordDescriptor, word);
    return true;
  }
  LogModuleAboveRecordRange(path, (const void*)loaded->module);
  UnloadModule(&loaded);
  return false;
}

}  // namespace

extern "C" int32_t __stdcall LoadModule(const char* path, ModuleDescriptor** descriptorOut,
                                        const char* folder) {
  ForgetModuleLoadFailure();
  lastLoadSwitchedOff = false;
  char expanded[kModulePathCapacity];
  if (!path || !descriptorOut || !ExpandPathInto(path, folder, expanded, sizeof expanded)) {
    LogFormatLimited("LoadModule", "Module path missing or too long: %1\r\n", kLogFailure,
                     path ? path : "(null)");
    return -1;
  }
  if (RefuseSwitchedOffModule(expanded)) {
    lastLoadSwitchedOff = true;
    return -1;
  }
  const HMODULE module = LoadLibraryA(expanded);
  if (!module) {
    const DWORD error = GetLastError();
    LogFormat("Module FAILED to load with error %2!d!: %1\r\n", kLogFailure, expanded, error);
    LogModuleLoadFailure(expanded, error);
    return -1;
  }
  auto* descriptor =
      (ModuleDescriptor*)(void*)GetProcAddress(module, MAKEINTRESOURCEA(kDescriptorOrdinal));
  if (const char* refusal = Refusal(descriptor)) {
    LogFormat(refusal, kLogFailure, expanded);
    FreeLibrary(module);
    return -1;
  }
  if (!FindLoaded(descriptor) && loadedModuleCount == kMaxLoadedModules) {
    LogFormat("Module NOT loaded, too many modules loaded: %1\r\n", kLogFailure, expanded);
    FreeLibrary(module);
    return -1;
  }
  descriptor->module = (KlcxWord)module;
  descriptor->services = &coreServices;
  // Known from here on: init may already call the module's commands through a record.
  Register(descriptor, module, expanded);
  uint32_t initResult = 0;
  if (descriptor->init) initResult = AddonDoor::Call(kRunModuleInit, 0, descriptor->init);
  if (initResult != 0) {
    LogFormat("Module FAILED to initialize itself: %1\r\n", kLogFailure, expanded);
    FreeModuleLibrary(module, Unregister(descriptor));
    return -1;
  }
  *descriptorOut = descriptor;
  LogFormat("Module loaded at %2: %1\r\n", kLogProgress, expanded, FullAddress(module).text);
  return 0;
}

extern "C" int32_t __stdcall UnloadModule(ModuleDescriptor** descriptorSlot) {
  if (!descriptorSlot || !*descriptorSlot) return -1;
  ModuleDescriptor* descriptor = *descriptorSlot;
  // A copy of a pointer whose module went already would read freed memory: only what the
  // loader handed out and still holds is read at all. Anything else is a module not loaded,
  // which is no failure to report.
  const LoadedModule* known = FindLoaded(descriptor);
  if (!known) return -1;
  if (known->coreHeld && known->loads == 1) {
    LogFormatLimited("UnloadModule", "UnloadModule: the core's own module %1 stays loaded\r\n",
                     kLogFailure, ModuleName(descriptor));
    return -1;
  }
  if (descriptor->module == 0) return -1;
  const HMODULE module = (HMODULE)known->base;
  // Forgotten first: a deinit that unloads its own module again finds nothing to unload.
  const bool lastLoad = Unregister(descriptor);
  if (descriptor->deinit) AddonDoor::Call(kRunModuleDeinit, 0, descriptor->deinit);
  LogFormat("Module unloaded from %1\r\n", kLogProgress, FullAddress(module).text);
  FreeModuleLibrary(module, lastLoad);
  *descriptorSlot = nullptr;
  return 0;
}

void HoldModuleForCore(const ModuleDescriptor* descriptor) {
  if (LoadedModule* known = FindLoaded(descriptor)) known->coreHeld = true;
}

int32_t UnloadCoreModule(ModuleDescriptor** descriptorSlot) {
  if (descriptorSlot) {
    if (LoadedModule* known = FindLoaded(*descriptorSlot)) known->coreHeld = false;
  }
  return UnloadModule(descriptorSlot);
}

ModuleCallOutcome CallModuleChecked(ModuleRecord* record, uint32_t command, KlcxWord parameter,
                                    const char* folder, int32_t* result) {
  *result = 0;
  if (!record) return kModuleNotLoaded;
  const char* path = addr32::Load<const char>(RecordWord(record, kRecordPath));
  if (RecordWord(record, kRecordDescriptor) == 0 && !LoadRecordModule(record, path, folder)) {
    if (lastLoadSwitchedOff) return kModuleNotLoaded;
    ShowMessage(instance, MAKEINTRESOURCEA(KLCX_STR_TITLE_ERROR),
                MAKEINTRESOURCEA(kStrCannotLoadLibrary), KLCX_MESSAGE_STYLE, KLCX_SEVERITY_ERROR,
                path ? path : "");
    return kModuleNotLoaded;
  }
  const LoadedModule* module =
      FindLoaded(addr32::Load<ModuleDescriptor>(RecordWord(record, kRecordDescriptor)));
  KlcxAddonCode<KlcxModuleCommandFn> entry = nullptr;
  if (!module || !CommandEntry(*module, command, entry)) {
    LogFormatLimited(record, "Module command %2!u! lies outside the module: %1\r\n", kLogFailure,
                     path ? path : "", command);
    return kModuleCommandOutside;
  }
  if (!entry) {
    LogFormatLimited(record, "Module command %2!u! is empty: %1\r\n", kLogFailure, path ? path : "",
                     command);
    return kModuleCommandEmpty;
  }
  const uint32_t stateBefore = RecordWord(record, kRecordState);
  *result = AddonDoor::Call(kRunModuleCommand, command, entry, parameter,
                            (uint32_t*)((uint8_t*)record + kRecordState));
  // The command may have unloaded the module itself (a program it ran did MOD_UNLOAD): the
  // record's word, read now, says whether there is still something to unload.
  if (RecordWord(record, kRecordState) == 0) UnloadRecordModule(record);
  // Bits set before the call survive it, even when the module is gone.
  SetRecordWord(record, kRecordState, RecordWord(record, kRecordState) | stateBefore);
  return kModuleCommandRan;
}

extern "C" int32_t __stdcall CallModule(ModuleRecord* record, uint32_t command, KlcxWord parameter,
                                        const char* folder) {
  int32_t result;
  CallModuleChecked(record, command, parameter, folder, &result);
  return result;
}

void UnloadRecordModule(ModuleRecord* record) {
  ModuleDescriptor* descriptor =
      addr32::Load<ModuleDescriptor>(RecordWord(record, kRecordDescriptor));
  // Only a descriptor the loader handed out is unloaded through.
  if (!ModuleDescriptorKnown(descriptor)) return;
  if (UnloadModule(&descriptor) == 0) SetRecordWord(record, kRecordDescriptor, 0);
}

bool ModuleDescriptorKnown(const ModuleDescriptor* descriptor) {
  return FindLoaded(descriptor) != nullptr;
}

const char* ModuleName(const ModuleDescriptor* descriptor) {
  return descriptor && descriptor->name ? descriptor->name : "";
}

}  // namespace core
