// Ordinal 7: how far waiting scripts run down per frame. The stand-in answers a fixed step,
// one per frame unless a test sets another.
#include "scheduler_control.h"
#include "simscheduler_dll.h"

namespace {

uint32_t step = 1;
uint32_t calls = 0;

}  // namespace

extern "C" uint32_t __stdcall SchedulerElapsed() {
  ++calls;
  return step;
}

SCHEDULER_CONTROL_API void SimCtl_SetSchedulerStep(uint32_t value) {
  step = value;
  calls = 0;
}

SCHEDULER_CONTROL_API uint32_t SimCtl_SchedulerCalls() { return calls; }
