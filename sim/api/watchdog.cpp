// The watchdog: work of the simulator's thread (frame callbacks, window messages that simhost
// dispatches) that runs longer than a limit is reported. A second thread notices work that
// never ends; in the failing mode the process then ends, so a hang in a test is a failure
// that names the callback, not a time-out.
#include <stdio.h>
#include <string.h>

#include "sim_control.h"

namespace {

// One piece of watched work: a frame callback or a dispatched window message.
struct Watched {
  uint32_t frame;
  uint32_t event;
  const void* callback;  // null for a message
  UINT message;
  char windowClass[64];   // taken when the message starts: the window may be gone at its end
  const void* procedure;  // the window's procedure then
  ULONGLONG start;
  bool reported;       // said already by the watching thread
  bool nestedOverran;  // work inside it overran and was reported: its own time says nothing new
};

constexpr int kMaxDepth = 16;
constexpr DWORD kMinPollMs = 10;
constexpr DWORD kMaxPollMs = 250;
constexpr size_t kReportCapacity = 512;

CRITICAL_SECTION lock;
bool lockReady = false;
Watched stack[kMaxDepth];
int depth = 0;  // may exceed kMaxDepth: deeper work is not watched
volatile LONG limitMs = 0;
volatile LONG mode = (LONG)kSimWatchdogOff;
volatile LONG reports = 0;
HANDLE watcher = nullptr;

void ModuleOf(const void* address, char* name, size_t capacity, uintptr_t* offset) {
  HMODULE module = nullptr;
  char path[MAX_PATH] = "?";
  if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                             GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         (LPCSTR)address, &module)) {
    GetModuleFileNameA(module, path, sizeof path);
  }
  const char* base = strrchr(path, '\\');
  snprintf(name, capacity, "%s", base ? base + 1 : path);
  *offset = (uintptr_t)address - (uintptr_t)module;
}

void Describe(const Watched& work, char* text, size_t capacity) {
  char module[MAX_PATH];
  uintptr_t offset = 0;
  if (work.callback) {
    ModuleOf(work.callback, module, sizeof module, &offset);
    snprintf(text, capacity, "frame %u: event %u callback %s+0x%llX", (unsigned)work.frame,
             (unsigned)work.event, module, (unsigned long long)offset);
    return;
  }
  ModuleOf(work.procedure, module, sizeof module, &offset);
  snprintf(text, capacity,
           "after frame %u: message 0x%04X to a window of class %s (procedure %s+0x%llX)",
           (unsigned)work.frame, work.message, work.windowClass, module,
           (unsigned long long)offset);
}

void Fail(const char* report) {
  fprintf(stderr, "%s\nsimhost watchdog: ending the process\n", report);
  fflush(stderr);
  fflush(stdout);
  TerminateProcess(GetCurrentProcess(), kSimWatchdogExitCode);
}

DWORD WINAPI Watch(void*) {
  for (;;) {
    const LONG limit = limitMs;
    DWORD poll = (DWORD)limit / 4;
    poll = poll < kMinPollMs ? kMinPollMs : poll > kMaxPollMs ? kMaxPollMs : poll;
    Sleep(poll);
    if (mode == (LONG)kSimWatchdogOff) continue;
    Watched overdue = {};
    bool found = false;
    EnterCriticalSection(&lock);
    if (depth > 0 && depth <= kMaxDepth) {
      Watched& top = stack[depth - 1];
      if (!top.reported && !top.nestedOverran && GetTickCount64() - top.start > (ULONGLONG)limit) {
        top.reported = true;
        overdue = top;
        found = true;
      }
    }
    LeaveCriticalSection(&lock);
    if (!found) continue;
    char report[kReportCapacity];
    char what[kReportCapacity - 64];
    Describe(overdue, what, sizeof what);
    snprintf(report, sizeof report, "simhost watchdog: %s still runs after %ld ms", what, limit);
    InterlockedIncrement(&reports);
    if (mode == (LONG)kSimWatchdogFail) Fail(report);
    fprintf(stderr, "%s\n", report);
    fflush(stderr);
  }
}

void Push(const Watched& work) {
  if (!lockReady) return;
  EnterCriticalSection(&lock);
  if (depth < kMaxDepth) stack[depth] = work;
  ++depth;
  LeaveCriticalSection(&lock);
}

}  // namespace

SIM_CONTROL_API void SimCtl_SetWatchdog(uint32_t limit, uint32_t newMode) {
  if (!lockReady) {
    InitializeCriticalSection(&lock);
    lockReady = true;
  }
  limitMs = (LONG)limit;
  mode = limit ? (LONG)newMode : (LONG)kSimWatchdogOff;
  if (mode != (LONG)kSimWatchdogOff && !watcher)
    watcher = CreateThread(nullptr, 0, Watch, nullptr, 0, nullptr);
}

SIM_CONTROL_API void SimCtl_WatchCallback(uint32_t event, const void* callback) {
  Watched work = {};
  work.frame = SimCtl_FrameCount();
  work.event = event;
  work.callback = callback;
  work.start = GetTickCount64();
  Push(work);
}

SIM_CONTROL_API void SimCtl_WatchMessage(HWND window, UINT message) {
  Watched work = {};
  work.frame = SimCtl_FrameCount();
  work.message = message;
  if (mode != (LONG)kSimWatchdogOff) {
    if (!GetClassNameA(window, work.windowClass, sizeof work.windowClass))
      strcpy(work.windowClass, "?");
    work.procedure = (const void*)GetWindowLongPtrA(window, GWLP_WNDPROC);
  }
  work.start = GetTickCount64();
  Push(work);
}

SIM_CONTROL_API void SimCtl_WatchEnd() {
  if (!lockReady) return;
  EnterCriticalSection(&lock);
  Watched ended = {};
  const bool watched = depth > 0 && depth <= kMaxDepth;
  if (watched) ended = stack[depth - 1];
  if (depth > 0) --depth;
  const ULONGLONG took = GetTickCount64() - ended.start;
  const bool overran = watched && mode != (LONG)kSimWatchdogOff && took > (ULONGLONG)limitMs;
  // The enclosing work took as long, but the report names the piece that did it.
  if (overran && depth > 0 && depth <= kMaxDepth) stack[depth - 1].nestedOverran = true;
  LeaveCriticalSection(&lock);
  if (!overran || ended.nestedOverran) return;
  char what[kReportCapacity - 64];
  Describe(ended, what, sizeof what);
  if (!ended.reported) InterlockedIncrement(&reports);
  char report[kReportCapacity];
  snprintf(report, sizeof report, "watchdog: %s took %llu ms (limit %ld ms)\r\n", what,
           (unsigned long long)took, (long)limitMs);
  if (mode == (LONG)kSimWatchdogFail) Fail(report);
  SimCtl_HostLog(report, kSimWatchdogLogLevel);
}

SIM_CONTROL_API uint32_t SimCtl_WatchdogReports() { return (uint32_t)reports; }
