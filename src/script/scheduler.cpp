#include "scheduler.h"

#include <string.h>

#include "api_dll.h"
#include "sim_state.h"
#include "simscheduler_dll.h"
#include "running_now.h"

namespace core {
namespace {

constexpr uint32_t kListGrowth = 4;
// A program's wait counter once it has ended or been stopped, until its element is removed.
constexpr int32_t kScriptWaitEnded = 0x7FFFFFFF;
// Programs scheduled at once: like the queue's, the bound is far above real use.
constexpr uint32_t kMaxScheduledRuns = 1024;

enum RequestOp : uint32_t { kRequestStop = 0, kRequestStart = 1 };

struct PendingRequest {
  uint8_t* key;
  uint8_t* startAt;
  uint32_t op;
};

HostArray runList = MakeHostArray(kListGrowth, sizeof(ScriptContext));
HostArray pendingQueue = MakeHostArray(kListGrowth, sizeof(PendingRequest));
bool registered = false;

ScriptContext* Runs() { return (ScriptContext*)runList.elements; }
PendingRequest* Requests() { return (PendingRequest*)pendingQueue.elements; }

ScriptContext* FindRun(const void* key) {
  for (uint32_t i = 0; i < runList.count; ++i)
    if (Runs()[i].entry == key) return &Runs()[i];
  return nullptr;
}

// False when the queue is full. A request like the program's latest queued one would change
// nothing when applied, so a program is not queued twice in a row.
bool Queue(uint8_t* key, uint32_t op) {
  for (uint32_t i = pendingQueue.count; i-- > 0;) {
    if (Requests()[i].key != key) continue;
    if (Requests()[i].op == op) return true;
    break;
  }
  if (pendingQueue.count >= kMaxPendingRequests) return false;
  auto* request = (PendingRequest*)ApiArrayAppend(&pendingQueue);
  if (!request) return false;
  *request = {key, op == kRequestStart ? key : nullptr, op};
  return true;
}

// In queue order, in one pass; applying a request calls nothing that queues another.
void ApplyRequests() {
  for (uint32_t i = 0; i < pendingQueue.count; ++i) {
    const PendingRequest request = Requests()[i];
    ScriptContext* run = FindRun(request.key);
    if (request.op != kRequestStop) {
      if (!run && runList.count < kMaxScheduledRuns) {
        auto* added = (ScriptContext*)ApiArrayAppend(&runList);
        if (added) *added = {request.startAt, request.startAt, 0};
      }
    } else if (run) {
      ApiArrayRemove(&runList, run);
    }
  }
  ApiArrayClear(&pendingQueue);
}

bool SchedulerHeld() { return StateSchedulerPaused(); }

void Unregister() {
  if (!registered) return;
  ApiRemoveFrameCallback(kFrameEventUpdate, SchedulerEvent);
  registered = false;
}

}  // namespace

extern "C" uint32_t __stdcall ScriptRunNow(const void* program) {
  if (!program) return 1;
  ScriptContext context{(uint8_t*)program, (uint8_t*)program, 0};
  ScriptRun(&context, kScriptImmediate);
  return 1;
}

extern "C" uint32_t __stdcall ScriptStart(const void* program) {
  if (!Queue((uint8_t*)program, kRequestStart)) return 0;
  if (!registered) {
    ApiAddFrameCallback(kFrameEventUpdate, SchedulerEvent);
    registered = true;
  }
  return 1;
}

extern "C" uint32_t __stdcall ScriptStop(const void* program) {
  if (ScriptContext* run = FindRun(program)) run->wait = kScriptWaitEnded;
  Queue((uint8_t*)program, kRequestStop);
  return 1;
}

void __stdcall SchedulerEvent(uint32_t, uint32_t) {
  const RunningNow running(kRunFrameEvent, kFrameEventUpdate);
  ApplyRequests();
  if (SchedulerHeld()) return;
  // Runs add and remove no elements (only ApplyRequests does), so they stay in place.
  const uint32_t count = runList.count;
  for (uint32_t i = 0; i < count; ++i) {
    ScriptContext& run = Runs()[i];
    if (run.wait > 0) {
      run.wait = (int32_t)((uint32_t)run.wait - SchedulerElapsed());
      continue;
    }
    if (ScriptRun(&run, kScriptScheduled) == 0) {
      run.wait = kScriptWaitEnded;
      Queue(run.entry, kRequestStop);
    }
  }
  if (runList.count == 0) Unregister();
}

void ShutdownScheduler() {
  Unregister();
  ApiArrayClear(&runList);
  ApiArrayRelease(&runList);
  ApiArrayClear(&pendingQueue);
  ApiArrayRelease(&pendingQueue);
}

}  // namespace core
