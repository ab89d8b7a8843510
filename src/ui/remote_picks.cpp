#include "remote_picks.h"

#include "addon_door.h"
#include "interface_windows.h"
#include "klcx_network.h"
#include "log.h"

namespace core {
namespace {

// Far more than a pilot's remote display sends while one box is open; beyond it the newest
// pick is refused rather than acting long after it was meant.
constexpr uint32_t kWaitingCapacity = 32;
uint32_t waiting[kWaitingCapacity];
uint32_t waitingFirst = 0;
uint32_t waitingCount = 0;
bool refusalLogged = false;

// The depths a request of another program came in at, while one is being read.
struct RequestBase {
  bool active;
  uint32_t addonDepth;
  uint32_t runDepth;
};
RequestBase requestBase = {};

// Whether a call was under way before the request being read (or, outside one, at all).
bool Busy() {
  if (!requestBase.active) return CoreCallInProgress();
  return addonCallDepth > requestBase.addonDepth || runStack.depth > requestBase.runDepth;
}

bool IsChoice(uint32_t choice) { return choice < KLCX_WINDOW_ITEMS || choice == KLCX_WNDSEL_CYCLE; }

RemotePickOutcome RunChoice(uint32_t choice) {
  if (choice == KLCX_WNDSEL_CYCLE) {
    CycleInterfaceWindows();
    return kRemotePickTaken;
  }
  // Another program's pick names an item the window on screen must have: unlike the pilot's
  // F-key, it is not offered to the callback otherwise.
  const int32_t items = InterfaceWindowStatus();
  if (items <= 0 || choice >= (uint32_t)items) return kRemotePickNotTaken;
  return InterfaceWindowKey(choice, 0) == 0 ? kRemotePickTaken : kRemotePickNotTaken;
}

}  // namespace

RemotePickOutcome RemoteSelect(uint32_t choice) {
  if (!IsChoice(choice)) return kRemotePickNotTaken;
  // Behind picks that wait already, or while a call is under way: in order, later.
  if (waitingCount > 0 || Busy()) {
    if (waitingCount == kWaitingCapacity) {
      if (!refusalLogged)
        LogText("Remote pick refused: too many wait for a call under way to return\r\n",
                kLogFailure);
      refusalLogged = true;
      return kRemotePickNotTaken;
    }
    waiting[(waitingFirst + waitingCount++) % kWaitingCapacity] = choice;
    return kRemotePickWaits;
  }
  return RunChoice(choice);
}

void RunWaitingRemotePicks() {
  // One at a time off the front: a pick whose callback opens a box leaves the rest (and any
  // that arrive meanwhile) queued for this loop to take up after the box.
  while (waitingCount > 0 && !CoreCallInProgress()) {
    const uint32_t choice = waiting[waitingFirst];
    waitingFirst = (waitingFirst + 1) % kWaitingCapacity;
    --waitingCount;
    RunChoice(choice);
  }
  if (waitingCount == 0) refusalLogged = false;
}

RemoteRequest::RemoteRequest()
    : savedAddonDepth_(requestBase.addonDepth),
      savedRunDepth_(requestBase.runDepth),
      savedActive_(requestBase.active) {
  // A request that arrives while something is under way is under way itself: picks wait.
  if (CoreCallInProgress()) {
    requestBase.active = false;
    return;
  }
  // The door's passage for the request itself is the one call allowed.
  requestBase = {true, addonCallDepth + 1, runStack.depth + 1};
}

RemoteRequest::~RemoteRequest() { requestBase = {savedActive_, savedAddonDepth_, savedRunDepth_}; }

void ForgetRemotePicks() {
  waitingFirst = waitingCount = 0;
  refusalLogged = false;
}

}  // namespace core
