// The scheduler: programs that run over time, advanced on frame event 5, and the services
// through which modules run, start and stop programs.
#pragma once
#include <stdint.h>

#include "interpreter.h"

namespace core {

// Requests waiting for the next event: far above real use, the bound keeps a program that
// starts programs in a loop from growing the queue without end. A stop is never refused for it.
constexpr uint32_t kMaxPendingRequests = 1024;
// Programs scheduled at once, counting the starts queued for the next event: like the
// queue's, the bound is far above real use; a start beyond it is refused (ScriptStart 0).
constexpr uint32_t kMaxScheduledRuns = 2 * kMaxPendingRequests;

// Services 34-36. ScriptRunNow runs at once and answers 1; ScriptStart queues a start (1, or
// 0 when the queue cannot grow); ScriptStop marks the run ended at once and queues its
// removal (1).
extern "C" uint32_t __stdcall ScriptRunNow(const void* program);
extern "C" uint32_t __stdcall ScriptStart(const void* program);
extern "C" uint32_t __stdcall ScriptStop(const void* program);
// ScriptRunNow for the events that run a program at once (a menu choice, a package's start
// and stop programs): an outermost run with a budget of its own, even inside another run's box.
uint32_t __stdcall ScriptRunOutermostNow(const void* program);

// The frame-event-5 callback: applies the queued requests, then advances every program.
void __stdcall SchedulerEvent(uint32_t, uint32_t);

// At shut-down: withdraws the callback and drops every scheduled program and request.
void ShutdownScheduler();

}  // namespace core
