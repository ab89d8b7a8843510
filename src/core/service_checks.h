// Checks that services make before they act: a pointer argument that must not be null, and
// the core's shut-down, during and after which nothing new may be started.
#pragma once
#include "core_values.h"
#include "log_limit.h"

namespace core {

// Lines a module can cause every frame go through the once-then-count log (log_limit.h).

// True, with a level-1 line naming the service and the argument, when pointer is null.
inline bool ArgumentMissing(const void* pointer, const char* service, const char* argument) {
  if (pointer) return false;
  LogFormatLimited(service, "%1: %2 missing\r\n", kLogFailure, service, argument);
  return true;
}

// True, with a level-1 line, from the first step of Deinit until the next Init: a module's
// deinit, or a callback that runs during the shut-down, cannot start again what it stops.
inline bool RefusedWhileStopping(const char* service) {
  if (!coreStopping) return false;
  LogFormatLimited(service, "%1: refused, KoltCore is shutting down\r\n", kLogFailure, service);
  return true;
}

}  // namespace core
