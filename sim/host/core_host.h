// Loading KLCX_AP.dll the way the simulator's host loader does: exports by ordinal, a
// HostInfo with the simulator's version words, the log functions and the core folder.
#pragma once
#include <windows.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "host_info.h"

constexpr uint32_t kStandInSimVersion = 0x000A0000;  // 10.0
constexpr char kCoreDllName[] = "KLCX_AP.dll";

struct CoreHostOptions {
  std::string coreFolder;  // ends with a backslash
  uint32_t simVersion = kStandInSimVersion;
  uint32_t simBuild = kSupportedSimBuild;
};

class CoreHost {
 public:
  ~CoreHost() { Unload(); }
  // Loads coreFolder + "KLCX_AP.dll"; false with a reason in error() when that fails.
  bool Load(const std::string& coreFolder);
  int32_t Init(const CoreHostOptions& options);
  void Deinit();
  void Unload();
  HMODULE module() const { return module_; }
  const std::string& error() const { return error_; }

 private:
  HMODULE module_ = nullptr;
  InitFn init_ = nullptr;
  DeinitFn deinit_ = nullptr;
  std::vector<char> info_;  // HostInfo with its inline folder string
  std::string error_;
};

// The folder of the running program, with a trailing backslash.
std::string ProgramFolder();
