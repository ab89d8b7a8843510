// The scheduler: programs that run over time, advanced on frame event 5, and the services
// through which modules run, start and stop programs.
#pragma once
#include <stdint.h>

#include "interpreter.h"

namespace core {

// A program's wait counter once it has ended or been stopped, until its element is removed.
constexpr int32_t kScriptWaitEnded = 0x7FFFFFFF;

// Services 34-36. ScriptRunNow runs at once and answers 1; ScriptStart queues a start (1, or
// 0 when the queue cannot grow); ScriptStop marks the run ended at once and queues its
// removal (1).
extern "C" uint32_t __stdcall ScriptRunNow(const void* program);
extern "C" uint32_t __stdcall ScriptStart(const void* program);
extern "C" uint32_t __stdcall ScriptStop(const void* program);

// The frame-event-5 callback: applies the queued requests, then advances every program.
void __stdcall SchedulerEvent(uint32_t, uint32_t);

// At shut-down: withdraws the callback and drops every scheduled program and request.
void ShutdownScheduler();

// The scheduled runs, for tests: the count and element i.
uint32_t ScheduledCount();
const ScriptContext* ScheduledRun(uint32_t index);
uint32_t PendingRequestCount();

}  // namespace core
