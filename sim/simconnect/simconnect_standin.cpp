// SimConnect stand-in: accepts the client calls the core makes and records them.
#include <string.h>

#include "simconnect_api.h"
#include "simconnect_control.h"

namespace {

// Counters since the last Reset; GetCalls hands out a copy of the whole record.
SimConnectCalls calls = {};
bool failOpen = false;
// Handles are opaque to clients; any distinct non-null value will do.
uintptr_t nextHandle = 0x5C00;

// Copies at most 63 characters and always terminates; a null source gives an empty name.
void CopyName(char (&to)[64], const char* from) {
  const size_t length = from ? strnlen(from, sizeof to - 1) : 0;
  memcpy(to, from ? from : "", length);
  to[length] = '\0';
}

}  // namespace

// The call and its name are recorded even when Open fails. A failure leaves *handle and
// openHandles untouched, and each success gets a handle one above the last.
extern "C" HRESULT __stdcall SimConnect_Open(HANDLE* handle, const char* name, HWND, DWORD, HANDLE,
                                             DWORD) {
  ++calls.opens;
  CopyName(calls.clientName, name);
  if (failOpen || !handle) return E_FAIL;
  *handle = (HANDLE)(nextHandle++);
  ++calls.openHandles;
  return S_OK;
}

// Only counts: the dispatch procedure is never called, so the core receives no messages.
extern "C" HRESULT __stdcall SimConnect_CallDispatch(HANDLE handle, SimConnectDispatchProc, void*) {
  ++calls.dispatches;
  return handle ? S_OK : E_FAIL;
}

// Any non-null handle is accepted, whether or not it was opened, and openHandles never drops below
// zero.
extern "C" HRESULT __stdcall SimConnect_Close(HANDLE handle) {
  ++calls.closes;
  if (!handle || calls.openHandles == 0) return E_FAIL;
  --calls.openHandles;
  return S_OK;
}

// Records the state's name and integer; the float and the text are ignored.
extern "C" HRESULT __stdcall SimConnect_SetSystemState(HANDLE handle, const char* state,
                                                       DWORD integer, float, const char*) {
  ++calls.systemStates;
  CopyName(calls.lastSystemState, state);
  calls.lastSystemStateValue = integer;
  return handle ? S_OK : E_FAIL;
}

// nextHandle is kept, so handles after a Reset differ from earlier ones.
SIMCONNECT_CONTROL_API void SimConnectCtl_Reset() {
  calls = {};
  failOpen = false;
}

SIMCONNECT_CONTROL_API void SimConnectCtl_FailOpen(int fail) { failOpen = fail != 0; }

SIMCONNECT_CONTROL_API void SimConnectCtl_GetCalls(SimConnectCalls* out) { *out = calls; }
