// Picks and cycles that other programs send (the network module, a request on the message
// window). They act only at a moment when the pilot's own F-keys could: while the core or an
// add-on is in the middle of a call (a callback's message box, a dialog), they wait and run,
// in order, at the first frame when nothing is under way.
#pragma once
#include <stdint.h>

namespace core {

enum RemotePickOutcome : int32_t {
  kRemotePickNotTaken = 0,  // no window on screen, or it has no such item, or its callback declined
  kRemotePickTaken = 1,
  kRemotePickWaits = 2,  // queued behind a call under way; it runs once that has returned
};

// choice: 0-9 picks item 1-10, KLCX_WNDSEL_CYCLE cycles the windows; anything else is not taken.
RemotePickOutcome RemoteSelect(uint32_t choice);
// From the frame tick, when no call is under way: runs the waiting picks in order.
void RunWaitingRemotePicks();
// Shut-down: the waiting picks are dropped.
void ForgetRemotePicks();

// Held around a request of another program that is itself a call into add-on code (a
// WM_COPYDATA record the network module reads): a pick it makes counts as made where the
// request came in, so it runs at once unless something was under way before the request.
class RemoteRequest {
 public:
  RemoteRequest();
  ~RemoteRequest();
  RemoteRequest(const RemoteRequest&) = delete;
  RemoteRequest& operator=(const RemoteRequest&) = delete;

 private:
  uint32_t savedAddonDepth_;
  uint32_t savedRunDepth_;
  bool savedActive_;
};

}  // namespace core
