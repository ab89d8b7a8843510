// Control surface of the simscheduler.dll stand-in, for tests and simhost.
#pragma once
#include <stdint.h>

#ifdef KLCX_HOST_STANDIN
#define SCHEDULER_CONTROL_API extern "C" __declspec(dllexport)
#else
#define SCHEDULER_CONTROL_API extern "C" __declspec(dllimport)
#endif

// What ordinal 7 answers from now on (1 at start); the number of times it was called.
SCHEDULER_CONTROL_API void SimCtl_SetSchedulerStep(uint32_t step);
SCHEDULER_CONTROL_API uint32_t SimCtl_SchedulerCalls();
