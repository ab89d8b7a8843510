// A simulator whose frame callback never returns, under the failing watchdog: the process
// must end with the watchdog's report naming the callback.
#include <windows.h>

#include "api_dll.h"
#include "sim_control.h"

namespace {

constexpr uint32_t kProbeLimitMs = 50;
constexpr DWORD kNap = 1000;

void __stdcall Hang(uint32_t, uint32_t) {
  for (;;) Sleep(kNap);
}

}  // namespace

int main() {
  SimCtl_SetWatchdog(kProbeLimitMs, kSimWatchdogFail);
  ApiAddFrameCallback(kFrameEventUpdate, Hang);
  SimCtl_RunFrame();
  return 0;
}
