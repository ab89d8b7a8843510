// The core's log functions and the stand-in host's module log pointed at the captured host
// log for the life of a test, then taken back.
#pragma once
#include <windows.h>

#include "core_values.h"
#include "host_log.h"
#include "sim_control.h"

class CoreLogCapture {
 public:
  CoreLogCapture() {
    HostLogClear();
    SimCtl_SetHostLog(HostLogText);
    core::instance = GetModuleHandleA(nullptr);
    core::logText = HostLogText;
    core::logFormat = HostLogFormat;
  }
  ~CoreLogCapture() {
    core::logText = nullptr;
    core::logFormat = nullptr;
  }
  CoreLogCapture(const CoreLogCapture&) = delete;
  CoreLogCapture& operator=(const CoreLogCapture&) = delete;
};
