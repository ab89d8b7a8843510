// The simulator's simscheduler.dll: the function the core calls by ordinal (see
// simscheduler.def). The stand-in implements it; the core includes it.
#pragma once
#include <stdint.h>

#ifdef KLCX_HOST_STANDIN
#define KLCX_SCHEDULER_API extern "C"
#else
#define KLCX_SCHEDULER_API extern "C" __declspec(dllimport)
#endif

// The amount by which a waiting script's counter runs down at this frame.
KLCX_SCHEDULER_API uint32_t __stdcall SchedulerElapsed();
