/*
 * Loads the core library from a given folder, resolves Init and Deinit by ordinal, and builds the
 * HostInfo block that Init passes to it. Init expects a successful Load before it. Load unloads
 * any earlier module first, and Deinit does nothing once Unload has cleared the pointers.
 */
#include "core_host.h"

#include <stddef.h>
#include <string.h>

#include "host_log.h"
#include "sim_control.h"

bool CoreHost::Load(const std::string& coreFolder) {
  Unload();
  // Modules loaded under the stand-in log to the same place as the core.
  SimCtl_SetHostLog(HostLogText);
  const std::string path = coreFolder + kCoreDllName;
  module_ = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module_) {
    error_ = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  init_ = (InitFn)(void*)GetProcAddress(module_, MAKEINTRESOURCEA(kInitOrdinal));
  deinit_ = (DeinitFn)(void*)GetProcAddress(module_, MAKEINTRESOURCEA(kDeinitOrdinal));
  if (!init_ || !deinit_) {
    error_ = path + " lacks Init at ordinal 2 or Deinit at ordinal 1";
    Unload();
    return false;
  }
  return true;
}

int32_t CoreHost::Init(const CoreHostOptions& options) {
  // The buffer ends just past the inline folder string and its terminator: a 5-character folder
  // takes offsetof(HostInfo, coreFolder) + 6 bytes.
  info_.assign(offsetof(HostInfo, coreFolder) + options.coreFolder.size() + 1, 0);
  HostInfo* info = (HostInfo*)info_.data();
  info->simVersion = options.simVersion;
  info->simBuild = options.simBuild;
  info->logText = HostLogText;
  info->logFormat = HostLogFormat;
  memcpy(info->coreFolder, options.coreFolder.c_str(), options.coreFolder.size() + 1);
  return init_(info);
}

void CoreHost::Deinit() {
  if (deinit_) deinit_();
}

void CoreHost::Unload() {
  if (module_) FreeLibrary(module_);
  module_ = nullptr;
  init_ = nullptr;
  deinit_ = nullptr;
}

std::string ProgramFolder() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string folder(path, length);
  // With no backslash, npos + 1 wraps to 0 and the folder is empty.
  return folder.substr(0, folder.find_last_of('\\') + 1);
}
