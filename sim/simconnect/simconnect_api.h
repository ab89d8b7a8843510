// The four SimConnect client functions the core uses, imported by name from SimConnect.dll.
#pragma once
#include <windows.h>

#include <stdint.h>

#ifdef KLCX_SIMCONNECT_STANDIN
#define KLCX_SIMCONNECT_API extern "C"
#else
#define KLCX_SIMCONNECT_API extern "C" __declspec(dllimport)
#endif

// Only declared: the core passes these pointers on and never reads through them.
struct SimConnectReceive;  // never looked into by the core
typedef void(__stdcall* SimConnectDispatchProc)(SimConnectReceive* data, DWORD size, void* context);

// On success, handle receives the connection handle that the other three calls take.
KLCX_SIMCONNECT_API HRESULT __stdcall SimConnect_Open(HANDLE* handle, const char* name, HWND window,
                                                      DWORD userEvent, HANDLE eventHandle,
                                                      DWORD configIndex);
// Runs the connection's message pump; received messages reach dispatch along with context.
KLCX_SIMCONNECT_API HRESULT __stdcall SimConnect_CallDispatch(HANDLE handle,
                                                              SimConnectDispatchProc dispatch,
                                                              void* context);
KLCX_SIMCONNECT_API HRESULT __stdcall SimConnect_Close(HANDLE handle);
// Sets a named simulator state from an integer, a float and a text.
KLCX_SIMCONNECT_API HRESULT __stdcall SimConnect_SetSystemState(HANDLE handle, const char* state,
                                                                DWORD integer, float value,
                                                                const char* text);
