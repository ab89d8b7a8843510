/*
 * Connects script runs to the rest of the core: log lines, module calls and unloads, integer reads
 * and writes of configuration files, shell requests and the scheduler. Most functions are thin
 * adapters that cast the script's byte pointers to the core's types and turn results into
 * booleans. The one with logic of its own, ScriptForeignString, checks a string outside every
 * loaded image by asking the memory manager region by region whether its bytes can be read, up to
 * a fixed length.
 */
#include "script_host.h"

#include <windows.h>

#include <string.h>

#include "addr32.h"
#include "api_dll.h"
#include "log.h"
#include "log_limit.h"
#include "shell_request.h"
#include "module_loader.h"
#include "path_expand.h"
#include "scheduler.h"
#include "running_now.h"

namespace core {
namespace {

// Built configuration file names, terminator included.
constexpr size_t kConfigNameCapacity = 520;
// A module's string as a prefix: longer ones could not make a name that fits anyway.
constexpr size_t kForeignStringLimit = kConfigNameCapacity;
// Protections that allow reads; PAGE_GUARD is tested apart, because reading a guard page raises an
// exception.
constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                            PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

// The bytes from at to the end of its region when they are committed and readable; 0 if not.
size_t ReadableFrom(const char* at) {
  MEMORY_BASIC_INFORMATION region;
  // A short answer from VirtualQuery counts as unreadable.
  if (VirtualQuery(at, &region, sizeof region) != sizeof region) return 0;
  if (region.State != MEM_COMMIT || !(region.Protect & kReadable) || (region.Protect & PAGE_GUARD))
    return 0;
  // With a region based at 0x1000 of size 0x2000, at = 0x2800 gives 0x800 readable bytes.
  return (size_t)((const char*)region.BaseAddress + region.RegionSize - at);
}

}  // namespace

void ScriptLogStop(const ScriptBlock& image, uint32_t offset, const char* why) {
  LogFormat("Script stopped at body offset %3!04X! of %1%2: %4\r\n", kLogFailure, image.folder,
            image.name, offset, why);
}

void ScriptLogNoImage(const void* program) {
  LogFormat("Script program at %1!08X! lies in no loaded image\r\n", kLogFailure,
            (uint32_t)(uintptr_t)program);
}

void ScriptLogRunning(const ScriptBlock& image, uint32_t offset) {
  // A scheduled program may be asked for again every frame while a box holds its run.
  LogFormatLimited(image.begin + offset,
                   "Script program at body offset %3!08X! of %1%2 is running already: not run "
                   "again\r\n",
                   kLogFailure, image.folder, image.name, offset);
}

bool ScriptForeignString(const char* text) {
  size_t left = kForeignStringLimit;
  // Each pass covers one readable region, cut to what is left of the limit, so a string crossing
  // into an unreadable region fails before memchr touches it.
  while (left > 0) {
    const size_t readable = ReadableFrom(text);
    if (readable == 0) return false;
    const size_t span = readable < left ? readable : left;
    if (memchr(text, 0, span)) return true;
    text += span;
    left -= span;
  }
  // No terminator within kForeignStringLimit bytes counts as unreadable.
  return false;
}

bool ScriptModuleKnown(uint32_t descriptorWord) {
  // A descriptor word of 0 means no module is loaded for the record, which is always acceptable.
  return descriptorWord == 0 ||
         ModuleDescriptorKnown(addr32::Load<ModuleDescriptor>(descriptorWord));
}

bool ScriptModuleCall(uint8_t* record, uint32_t command, uintptr_t argument, const char* folder,
                      int32_t* result) {
  const RunningNow running(kRunScriptModuleCall, command);
  // Only kModuleCommandOutside gives false; any other outcome of CallModuleChecked counts as
  // called.
  return CallModuleChecked((ModuleRecord*)record, command, (KlcxWord)argument, folder, result) !=
         kModuleCommandOutside;
}

void ScriptModuleUnload(uint8_t* record) { UnloadRecordModule((ModuleRecord*)record); }

void ScriptConfigRead(const char* section, const char* key, uint8_t* variable, const char* file,
                      const char* prefix) {
  char name[kConfigNameCapacity];
  // When the built name does not fit, the variable keeps its value.
  if (!ExpandPathInto(file, prefix, name, sizeof name)) return;
  int32_t value;
  // The variable is 4 bytes inside the script's block, copied through memcpy so no alignment is
  // assumed; its current value goes in and whatever the read leaves comes back.
  memcpy(&value, variable, sizeof value);
  ApiConfigReadInt(section, key, &value, name, kConfigFlags);
  memcpy(variable, &value, sizeof value);
}

void ScriptConfigWrite(const char* section, const char* key, int32_t value, const char* file,
                       const char* prefix) {
  char name[kConfigNameCapacity];
  if (ExpandPathInto(file, prefix, name, sizeof name))
    ApiConfigWriteInt(section, key, value, name, kConfigFlags);
}

bool ScriptShell(const char* file, const char* parameters, const char* directory,
                 const char* prefix) {
  // Only a result of 1 counts as started.
  return ShellRequest(file, parameters, directory, prefix) == 1;
}

void ScriptQueueStart(uint8_t* program) { ScriptStart(program); }

}  // namespace core
