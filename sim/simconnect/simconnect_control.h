// Control surface of the SimConnect stand-in: what the core asked of it, and failures.
#pragma once
#include <stdint.h>

#ifdef KLCX_SIMCONNECT_STANDIN
#define SIMCONNECT_CONTROL_API extern "C" __declspec(dllexport)
#else
#define SIMCONNECT_CONTROL_API extern "C" __declspec(dllimport)
#endif

struct SimConnectCalls {
  uint32_t opens;
  uint32_t dispatches;
  uint32_t closes;
  uint32_t systemStates;
  uint32_t openHandles;  // opened and not yet closed
  char clientName[64];   // name given to the last Open
  char lastSystemState[64];
  uint32_t lastSystemStateValue;
};

SIMCONNECT_CONTROL_API void SimConnectCtl_Reset();
// While set, Open fails with E_FAIL.
SIMCONNECT_CONTROL_API void SimConnectCtl_FailOpen(int fail);
SIMCONNECT_CONTROL_API void SimConnectCtl_GetCalls(SimConnectCalls* calls);
