// More of the stand-in's control surface: what the core releases, in order, and arrays that
// cannot grow on request. Plain C calls exported by name, like sim_control.h.
#pragma once
#include <stdint.h>

#include "sim_control.h"

// Called with one line for each release the core asks of the simulator, in the order asked:
//   "callback <event>"   a frame callback removed (ordinal 232; only one that was registered)
//   "array <size>"       an array's storage released (ordinal 166), size = its element size
//   "menu item <id>"     a menu item removed (ordinal 132; only one that exists)
// Null stops the trace. SimCtl_Reset does not touch it.
typedef void (*SimTraceFn)(const char* line);
SIM_CONTROL_API void SimCtl_SetTrace(SimTraceFn trace);

// Frame callbacks registered (ordinal 231) and not removed (232), for every event together.
SIM_CONTROL_API uint32_t SimCtl_CallbackTotal();

// Arrays (ordinals 165-171) that hold storage: ordinal 166 has not released it yet.
SIM_CONTROL_API uint32_t SimCtl_LiveArrays();
// While set, every append (ordinal 165) answers 0, as when an array cannot grow.
SIM_CONTROL_API void SimCtl_FailArrayAppends(int fail);

// For the stand-in's own files: passes a line to the trace, if one is set.
void SimTrace(const char* format, uint32_t value);
// For the stand-in's own files: zero-filled memory below 4 GB, as the memory service hands it
// out but not counted among its live blocks; null when there is none.
void* SimLowBlock(uint32_t size);
