/* Log levels of the host's log, and a log line from a module through the simulator stand-in's
 * host (simhost): under the stand-in api.dll exports SimCtl_HostLog by name; in the simulator it
 * is absent and KlcxHostLog writes nothing. The levels are KLCX_LOG_*. Plain C. */
#ifndef KLCX_HOST_LOG_H
#define KLCX_HOST_LOG_H

#include <windows.h>

#include <stdint.h>

#include "klcx_module.h"

typedef void(__cdecl* KlcxHostLogFn)(const char* text, uint32_t level);

/* text ends with "\r\n". */
static inline void KlcxHostLog(const char* text, uint32_t level) {
  static KlcxHostLogFn log;
  static int lookedUp;
  if (!lookedUp) {
    HMODULE api = GetModuleHandleA("api.dll");
    /* Through the generic function pointer type: ISO C converts between function pointers
     * only, and compilers accept this one without a warning. */
    log = api ? (KlcxHostLogFn)(void (*)(void))GetProcAddress(api, "SimCtl_HostLog") : 0;
    lookedUp = 1;
  }
  if (log) log(text, level);
}

#endif /* KLCX_HOST_LOG_H */
