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

enum RequestOp : uint32_t { kRequestStop = 0, kRequestStart = 1 };

struct PendingRequest {
  uint8_t* key;
  uint8_t* startAt;
  uint32_t op;
};

HostArray runList = MakeHostArray(kListGrowth, sizeof(ScriptContext));
HostArray pendingQueue = MakeHostArray(kListGrowth, sizeof(PendingRequest));
bool registered = false;
// Start requests in the queue: with the run list they bound what the next event can add, so
// a start the list could not take is refused when asked, not dropped later.
uint32_t queuedStarts = 0;
// Scheduler events in progress: a frame that comes inside a box a run opened fires the event
// again before the outer one has ended. Only the outermost event changes the run list.
uint32_t eventDepth = 0;

ScriptContext* Runs() { return (ScriptContext*)runList.elements; }
PendingRequest* Requests() { return (PendingRequest*)pendingQueue.elements; }

ScriptContext* FindRun(const void* key) {
  for (uint32_t i = 0; i < runList.count; ++i)
    if (Runs()[i].entry == key) return &Runs()[i];
  return nullptr;
}

// The program's latest queued request; null when it has none.
PendingRequest* LatestRequest(const uint8_t* key) {
  for (uint32_t i = pendingQueue.count; i-- > 0;)
    if (Requests()[i].key == key) return &Requests()[i];
  return nullptr;
}

bool Append(uint8_t* key, uint32_t op) {
  auto* request = (PendingRequest*)ApiArrayAppend(&pendingQueue);
  if (!request) return false;
  *request = {key, op == kRequestStart ? key : nullptr, op};
  return true;
}

// False when the queue or the run list is full. A request like the program's latest queued one
// would change nothing when applied, so a program is not queued twice in a row.
bool QueueStart(uint8_t* key) {
  const PendingRequest* latest = LatestRequest(key);
  if (latest && latest->op == kRequestStart) return true;
  // A start of a program on the list adds nothing: at most it follows a stop that frees its
  // element first.
  if (runList.count + queuedStarts >= kMaxScheduledRuns && !FindRun(key)) return false;
  if (pendingQueue.count >= kMaxPendingRequests || !Append(key, kRequestStart)) return false;
  ++queuedStarts;
  return true;
}

// A stop is never refused for the queue's bound: at the bound it takes the place of the
// program's queued start (the latest request, so the order of effects stays the same), or it
// is queued past the bound when the program has an element to remove. Stops past the bound are
// bounded themselves: one per element of the run list.
void QueueStop(uint8_t* key) {
  PendingRequest* latest = LatestRequest(key);
  if (latest && latest->op == kRequestStop) return;
  if (pendingQueue.count < kMaxPendingRequests) {
    Append(key, kRequestStop);
  } else if (latest) {
    *latest = {key, nullptr, kRequestStop};
    --queuedStarts;
  } else if (FindRun(key)) {
    // A list that cannot grow leaves the element ended (wait 0x7FFFFFFF): it never runs again.
    Append(key, kRequestStop);
  }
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
  queuedStarts = 0;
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

uint32_t __stdcall ScriptRunOutermostNow(const void* program) {
  if (!program) return 1;
  ScriptContext context{(uint8_t*)program, (uint8_t*)program, 0};
  ScriptRunOutermost(&context, kScriptImmediate);
  return 1;
}

extern "C" uint32_t __stdcall ScriptStart(const void* program) {
  if (!QueueStart((uint8_t*)program)) return 0;
  if (!registered) {
    ApiAddFrameCallback(kFrameEventUpdate, SchedulerEvent);
    registered = true;
  }
  return 1;
}

extern "C" uint32_t __stdcall ScriptStop(const void* program) {
  if (ScriptContext* run = FindRun(program)) run->wait = kScriptWaitEnded;
  QueueStop((uint8_t*)program);
  return 1;
}

// An event inside a box that a run of the outer event opened (its frames go on) advances the
// programs that are not running, each once, and leaves the run list as it is: the requests
// made meanwhile wait for the next outermost event, and only that one may unregister.
void __stdcall SchedulerEvent(uint32_t, uint32_t) {
  const RunningNow running(kRunFrameEvent, kFrameEventUpdate);
  const bool outermost = eventDepth == 0;
  if (outermost) ApplyRequests();
  if (SchedulerHeld()) return;
  ++eventDepth;
  // Runs add and remove no elements (only ApplyRequests does), so they stay in place.
  const uint32_t count = runList.count;
  for (uint32_t i = 0; i < count; ++i) {
    ScriptContext& run = Runs()[i];
    if (run.wait > 0) {
      run.wait = (int32_t)((uint32_t)run.wait - SchedulerElapsed());
      continue;
    }
    // A program running already (its run waits in the box) answers 1 and is left alone.
    if (ScriptRunOutermost(&run, kScriptScheduled) == 0) {
      run.wait = kScriptWaitEnded;
      QueueStop(run.entry);
    }
  }
  --eventDepth;
  if (outermost && runList.count == 0) Unregister();
}

void ShutdownScheduler() {
  Unregister();
  ApiArrayClear(&runList);
  ApiArrayRelease(&runList);
  ApiArrayClear(&pendingQueue);
  ApiArrayRelease(&pendingQueue);
  queuedStarts = 0;
}

}  // namespace core
