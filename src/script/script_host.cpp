#include "script_host.h"

#include <string.h>

#include "addr32.h"
#include "api_dll.h"
#include "log.h"
#include "shell_request.h"
#include "module_loader.h"
#include "path_expand.h"
#include "scheduler.h"
#include "running_now.h"

namespace core {
namespace {

// Built configuration file names, terminator included.
constexpr size_t kConfigNameCapacity = 520;

}  // namespace

void ScriptLogStop(const ScriptBlock& image, uint32_t offset, const char* why) {
  LogFormat("Script stopped at body offset %3!08X! of %1%2: %4\r\n", kLogFailure, image.folder,
            image.name, offset, why);
}

void ScriptLogNoImage(const void* program) {
  LogFormat("Script program at %1!08X! lies in no loaded image\r\n", kLogFailure,
            (uint32_t)(uintptr_t)program);
}

bool ScriptModuleKnown(uint32_t descriptorWord) {
  return descriptorWord == 0 ||
         ModuleDescriptorKnown(addr32::Load<ModuleDescriptor>(descriptorWord));
}

bool ScriptModuleCall(uint8_t* record, uint32_t command, uintptr_t argument, const char* folder,
                      int32_t* result) {
  const RunningNow running(kRunScriptModuleCall, command);
  return CallModuleChecked((ModuleRecord*)record, command, (KlcxWord)argument, folder, result) !=
         kModuleCommandOutside;
}

void ScriptModuleUnload(uint8_t* record) { UnloadRecordModule((ModuleRecord*)record); }

void ScriptConfigRead(const char* section, const char* key, uint8_t* variable, const char* file,
                      const char* prefix) {
  char name[kConfigNameCapacity];
  if (!ExpandPathInto(file, prefix, name, sizeof name)) return;
  int32_t value;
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
  return ShellRequest(file, parameters, directory, prefix) == 1;
}

void ScriptQueueStart(uint8_t* program) { ScriptStart(program); }

}  // namespace core
