// Lets modules loaded under the stand-in write to the host's log (see sim_control.h).
#include "sim_control.h"

namespace {

SimLogTextFn hostLog = nullptr;

}  // namespace

SIM_CONTROL_API void SimCtl_SetHostLog(SimLogTextFn log) { hostLog = log; }

SIM_CONTROL_API void SimCtl_HostLog(const char* text, uint32_t level) {
  if (hostLog && text) hostLog(text, level);
}
