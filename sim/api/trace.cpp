// The release trace of sim_probe.h.
#include <stdio.h>

#include "sim_probe.h"

namespace {

SimTraceFn trace = nullptr;

}  // namespace

SIM_CONTROL_API void SimCtl_SetTrace(SimTraceFn function) { trace = function; }

void SimTrace(const char* format, uint32_t value) {
  if (!trace) return;
  char line[64];
  // The format takes one unsigned value; snprintf cuts lines longer than 63 characters.
  snprintf(line, sizeof line, format, (unsigned)value);
  trace(line);
}
