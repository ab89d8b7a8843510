// Frame callbacks (ordinals 231, 232) and the pump that fires them, on a simulated clock:
// every frame moves it on by the frame length, so runs are as fast as the machine allows and
// their seconds are still seconds to the core.
#include <vector>

#include "api_dll.h"
#include "sim_control.h"
#include "sim_probe.h"

uint32_t FrameViewArgument();

namespace {

struct Registration {
  uint32_t event;
  FrameCallback callback;
};

std::vector<Registration> registrations;
uint32_t frames = 0;
constexpr uint32_t kMsPerSecond = 1000;
uint32_t frameMs = kSimDefaultFrameMs;
uint64_t clockMs = 0;       // simulated time at the start of the next frame
uint64_t nextSecondMs = 0;  // event 3 is due at the first frame from this time on
SimCallbackProbe probe = nullptr;

// Events 1, 5, 17, 13 and 12 come every frame; event 3, the interface windows' clock, whose
// countdowns count seconds, once a simulated second.
constexpr uint32_t kFrameOrder[] = {kFrameEventTick,       kFrameEventInterfaceWindows,
                                    kFrameEventUpdate,     kFrameEventDrawFirst,
                                    kFrameEventDrawSecond, kFrameEventDrawLast};

bool Registered(uint32_t event, FrameCallback callback) {
  for (const Registration& r : registrations)
    if (r.event == event && r.callback == callback) return true;
  return false;
}

}  // namespace

extern "C" void __stdcall ApiAddFrameCallback(uint32_t event, FrameCallback callback) {
  registrations.push_back({event, callback});
}

extern "C" void __stdcall ApiRemoveFrameCallback(uint32_t event, FrameCallback callback) {
  for (auto it = registrations.begin(); it != registrations.end(); ++it) {
    if (it->event == event && it->callback == callback) {
      SimTrace("callback %u", event);
      registrations.erase(it);
      return;
    }
  }
}

// Callbacks may add or remove callbacks while an event is fired: the ones present at the
// start are called unless removed meanwhile; new ones wait for the next firing.
SIM_CONTROL_API void SimCtl_FireEvent(uint32_t event, uint32_t arg1, uint32_t arg2) {
  std::vector<FrameCallback> due;
  for (const Registration& r : registrations)
    if (r.event == event) due.push_back(r.callback);
  for (FrameCallback callback : due) {
    if (!Registered(event, callback)) continue;
    SimCtl_WatchCallback(event, (const void*)callback);
    if (probe) probe(event, (const void*)callback, 0);
    callback(arg1, arg2);
    if (probe) probe(event, (const void*)callback, 1);
    SimCtl_WatchEnd();
  }
}

SIM_CONTROL_API void SimCtl_RunFrame() {
  ++frames;
  const bool newSecond = clockMs >= nextSecondMs;
  if (newSecond) nextSecondMs = (clockMs / kMsPerSecond + 1) * kMsPerSecond;
  for (uint32_t event : kFrameOrder) {
    if (event == kFrameEventInterfaceWindows && !newSecond) continue;
    SimCtl_FireEvent(event, event, event == kFrameEventDrawFirst ? FrameViewArgument() : 0);
  }
  clockMs += frameMs;
}

SIM_CONTROL_API uint32_t SimCtl_CallbackTotal() { return (uint32_t)registrations.size(); }

SIM_CONTROL_API void SimCtl_SetCallbackProbe(SimCallbackProbe callbackProbe) {
  probe = callbackProbe;
}

SIM_CONTROL_API void SimCtl_SetFrameMs(uint32_t ms) { frameMs = ms ? ms : 1; }

SIM_CONTROL_API uint32_t SimCtl_ClockMs() { return (uint32_t)clockMs; }

SIM_CONTROL_API uint32_t SimCtl_FrameCount() { return frames; }

SIM_CONTROL_API uint32_t SimCtl_CallbackCount(uint32_t event) {
  uint32_t count = 0;
  for (const Registration& r : registrations) count += r.event == event;
  return count;
}

SIM_CONTROL_API int SimCtl_IsRegistered(uint32_t event, SimFrameCallback callback) {
  return Registered(event, callback);
}

void ResetFramePump() {
  registrations.clear();
  frames = 0;
  frameMs = kSimDefaultFrameMs;
  clockMs = 0;
  nextSecondMs = 0;
  probe = nullptr;
}
