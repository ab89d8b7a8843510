/* For modules of our own (the built-in scenery module, test modules): a log line through the
 * stand-in host's log when the module runs under the stand-in, nothing in the simulator.
 * Plain C. */
#ifndef STANDIN_LOG_H
#define STANDIN_LOG_H

#include <windows.h>

#include <stdint.h>

typedef void(__cdecl* StandInLogFn)(const char* text, uint32_t level);

static void StandInLog(const char* text, uint32_t level) {
  static StandInLogFn log;
  static int lookedUp;
  if (!lookedUp) {
    HMODULE api = GetModuleHandleA("api.dll");
    log = api ? (StandInLogFn)(void*)GetProcAddress(api, "SimCtl_HostLog") : 0;
    lookedUp = 1;
  }
  if (log) log(text, level);
}

#endif /* STANDIN_LOG_H */
