// The scheduler's request queue seen from outside, through what ScriptStart answers.
#pragma once
#include <stdint.h>

#include "scheduler.h"

// How many more requests the queue takes: fills it with starts of addresses from outside on,
// which lie in no image (applied, each run ends at once with a log line).
inline uint32_t FillQueue(const uint8_t* outside) {
  uint32_t taken = 0;
  while (taken < core::kMaxPendingRequests && core::ScriptStart(outside + taken)) ++taken;
  return taken;
}
