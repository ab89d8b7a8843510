// The start-up record the host loader passes to Init, and the host's two log functions.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "sim_layout.h"

// Plain log function: a finished text ending with "\r\n" and a level.
typedef void(__stdcall* LogTextFn)(const char* text, uint32_t level);
// Formatted log function: FormatMessage-style inserts, one word per insert; caller pops.
typedef void(__cdecl* LogFn)(const char* format, uint32_t level, ...);

enum LogLevel : uint32_t {
  kLogFailure = 1,
  kLogMenuTrace = 3,
  kLogProgress = 4,
};

// The only build of the simulator the core works with: 61637 in the high half.
constexpr uint32_t kSupportedSimBuild = 0xF0C50000u;

struct HostInfo {
  uint32_t simVersion;
  uint32_t simBuild;
  LogTextFn logText;
  LogFn logFormat;
  char coreFolder[1];  // NUL-terminated, stored inline; ends with a backslash
};

SIM_ASSERT_LAYOUT_I686(offsetof(HostInfo, simVersion) == 0);
SIM_ASSERT_LAYOUT_I686(offsetof(HostInfo, simBuild) == 4);
SIM_ASSERT_LAYOUT_I686(offsetof(HostInfo, logText) == 8);
SIM_ASSERT_LAYOUT_I686(offsetof(HostInfo, logFormat) == 12);
SIM_ASSERT_LAYOUT_I686(offsetof(HostInfo, coreFolder) == 16);

// Init (ordinal 2) and Deinit (ordinal 1) as the host calls them.
typedef int32_t(__stdcall* InitFn)(const HostInfo* info);
typedef void(__stdcall* DeinitFn)();
constexpr uint16_t kInitOrdinal = 2;
constexpr uint16_t kDeinitOrdinal = 1;
