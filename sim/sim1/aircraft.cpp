// sim1.dll stand-in: one user aircraft object with a method table, a status record and a
// description object that gives the identity text.
#include <string.h>

#include "sim1_control.h"

namespace {

// 64 entries covers every entry the core reads: 0 and 27 in the aircraft's table, and 54 in the
// description's table, which has the same size.
constexpr size_t kMethodCount = 64;
// 44 + 4 = 48 words: the method table pointer plus 47 more, so word 44 (the status record) lies
// inside the object.
constexpr size_t kAircraftWords = kAircraftStatusWord + 4;

struct Description {
  SimMethod* methods;
};

struct Aircraft {
  SimMethod* methods;
  void* words[kAircraftWords - 1];
};
// The status pointer is written through ((void**)&aircraft)[44]; this keeps that word inside the
// object.
static_assert(sizeof(Aircraft) == kAircraftWords * sizeof(void*));

// Two sets, so a new aircraft has another address than the one before.
Aircraft aircraftObjects[2];
// Three tables taken in turn, so a table handed out is never the one in use just before. For
// example, NewAircraft takes table 0, NewMethodTable takes table 1, and the next NewAircraft takes
// table 2.
SimMethod methodTables[3][kMethodCount];
// Shared by both aircraft objects; only entry 54 is ever filled.
SimMethod descriptionMethods[kMethodCount];
Description description = {descriptionMethods};
// One status record for both objects. A new aircraft points at it again with ready cleared.
AircraftStatus status = {};
char identity[kIdentityTextCapacity] = "";
bool describable = true;  // false: method 27 answers that the aircraft has no description

// What ordinal 9 returns. It stays null until NewAircraft and goes back to null after
// RemoveAircraft or Reset.
Aircraft* current = nullptr;
unsigned aircraftSerial = 0;
unsigned tableSerial = 0;
// Counts runs of the aircraft's own method only. Calls that stop at a hook or an override without
// passing on are not counted.
uint32_t methodCalls = 0;
double lastNumber = 0.0;
uint32_t hookCalls = 0;
AircraftMethodFn hookedOver = nullptr;

uint32_t __stdcall OwnMethod(void*, double number) {
  ++methodCalls;
  lastNumber = number;
  return kSim1MethodResult;
}

void* __stdcall DescriptionOf(void*) { return describable ? &description : nullptr; }

// Ignores the kind and the reserved word. Writes at most capacity - 1 characters plus a
// terminator, and returns 0 without touching the buffer when capacity is 0.
uint32_t __stdcall IdentityText(void*, uint32_t, char* buffer, uint32_t capacity, uint32_t) {
  if (capacity == 0) return 0;
  strncpy(buffer, identity, capacity - 1);
  buffer[capacity - 1] = '\0';
  return 1;
}

// Forwards to whatever entry 0 held when HookEntry0 ran, and returns 0 if nothing was saved.
uint32_t __stdcall OtherComponentHook(void* aircraft, double number) {
  ++hookCalls;
  return hookedOver ? hookedOver(aircraft, number) : 0;
}

// A null text gives an empty identity; anything past 259 characters is cut.
void SetIdentity(const char* text) {
  strncpy(identity, text ? text : "", sizeof identity - 1);
  identity[sizeof identity - 1] = '\0';
}

}  // namespace

extern "C" void* __stdcall Sim1UserAircraft() { return current; }

// The serials are kept, so the next aircraft after a Reset still lands at a different address than
// the last one.
SIM1_CONTROL_API void Sim1Ctl_Reset() {
  current = nullptr;
  status = {};
  identity[0] = '\0';
  methodCalls = hookCalls = 0;
  lastNumber = 0.0;
  hookedOver = nullptr;
  describable = true;
}

// Objects alternate and tables rotate. The first call uses object 0 and table 0, the second object
// 1 and table 1, the third object 0 and table 2. Both are zeroed, so entry 0 holds the own method
// again.
SIM1_CONTROL_API void Sim1Ctl_NewAircraft(const char* text) {
  Aircraft& aircraft = aircraftObjects[aircraftSerial++ % 2];
  SimMethod* methods = methodTables[tableSerial++ % 3];
  memset(&aircraft, 0, sizeof aircraft);
  memset(methods, 0, sizeof(SimMethod) * kMethodCount);
  methods[kAircraftMethodOverridden] = (SimMethod)OwnMethod;
  methods[kAircraftMethodDescription] = (SimMethod)DescriptionOf;
  descriptionMethods[kDescriptionMethodIdentity] = (SimMethod)IdentityText;
  aircraft.methods = methods;
  ((void**)&aircraft)[kAircraftStatusWord] = &status;
  // A new aircraft is not ready until Sim1Ctl_SetReady.
  status.ready = 0;
  SetIdentity(text);
  current = &aircraft;
}

// The objects and tables stay as they are; only ordinal 9's answer changes.
SIM1_CONTROL_API void Sim1Ctl_RemoveAircraft() { current = nullptr; }

SIM1_CONTROL_API void Sim1Ctl_SetReady(int ready) { status.ready = ready ? 1 : 0; }

SIM1_CONTROL_API void Sim1Ctl_SetIdentity(const char* text) { SetIdentity(text); }

SIM1_CONTROL_API void Sim1Ctl_SetDescribable(int present) { describable = present != 0; }

// All 64 entries are copied, including whatever hook or override entry 0 holds now.
SIM1_CONTROL_API void Sim1Ctl_NewMethodTable() {
  if (!current) return;
  SimMethod* methods = methodTables[tableSerial++ % 3];
  memcpy(methods, current->methods, sizeof(SimMethod) * kMethodCount);
  current->methods = methods;
}

SIM1_CONTROL_API void Sim1Ctl_HookEntry0() {
  if (!current) return;
  hookedOver = (AircraftMethodFn)current->methods[kAircraftMethodOverridden];
  current->methods[kAircraftMethodOverridden] = (SimMethod)OtherComponentHook;
}

// Goes through entry 0 as it stands, so it passes through any hook or override placed there before
// reaching the own method.
SIM1_CONTROL_API uint32_t Sim1Ctl_CallMethod(double number) {
  if (!current) return 0;
  return ((AircraftMethodFn)current->methods[kAircraftMethodOverridden])(current, number);
}

SIM1_CONTROL_API uint32_t Sim1Ctl_MethodCalls() { return methodCalls; }
SIM1_CONTROL_API double Sim1Ctl_LastMethodNumber() { return lastNumber; }
SIM1_CONTROL_API uint32_t Sim1Ctl_HookCalls() { return hookCalls; }
