// Control surface of the sim1.dll stand-in: a user aircraft that tests and simhost change.
#pragma once
#include <stdint.h>

#include "sim1_dll.h"

#ifdef KLCX_HOST_STANDIN
#define SIM1_CONTROL_API extern "C" __declspec(dllexport)
#else
#define SIM1_CONTROL_API extern "C" __declspec(dllimport)
#endif

// No aircraft, nothing counted.
SIM1_CONTROL_API void Sim1Ctl_Reset();
// A new aircraft object (another address, a fresh method table), not ready yet.
SIM1_CONTROL_API void Sim1Ctl_NewAircraft(const char* identity);
// The aircraft goes away: ordinal 9 answers null.
SIM1_CONTROL_API void Sim1Ctl_RemoveAircraft();
SIM1_CONTROL_API void Sim1Ctl_SetReady(int ready);
SIM1_CONTROL_API void Sim1Ctl_SetIdentity(const char* identity);
// Whether the aircraft has a description object (method 27 answers null when not); Reset: yes.
SIM1_CONTROL_API void Sim1Ctl_SetDescribable(int present);
// Gives the aircraft a copy of its method table at another address (entry 0 as it was).
SIM1_CONTROL_API void Sim1Ctl_NewMethodTable();
// Another component hooks entry 0: its hook counts its calls and passes them on to what the
// entry held before.
SIM1_CONTROL_API void Sim1Ctl_HookEntry0();
// The simulator calls the aircraft's method through entry 0, as the simulator does.
SIM1_CONTROL_API uint32_t Sim1Ctl_CallMethod(double number);
// The aircraft's own method: how often it ran, and the last number it was called with.
SIM1_CONTROL_API uint32_t Sim1Ctl_MethodCalls();
SIM1_CONTROL_API double Sim1Ctl_LastMethodNumber();
// Calls that reached the other component's hook.
SIM1_CONTROL_API uint32_t Sim1Ctl_HookCalls();
// What the aircraft's own method returns.
constexpr uint32_t kSim1MethodResult = 0x51A1;
