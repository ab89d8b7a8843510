// The simulator's sim1.dll: the user aircraft object as the core sees it (see sim1.def).
// The object and everything it points to belong to the simulator. The stand-in implements
// it; the core includes it.
//
// Places the core relies on, in words (32 bits in the simulator, pointer-sized in a 64-bit
// build of the stand-in):
//   object word 0                   its method table
//   method table entry 0            the method overrides replace: (object, double) -> u32
//   method table entry 27           (object) -> its description object, or 0
//   object word 44 (byte 176)       its status record; the record's u32 at byte 4 is
//                                   non-zero while the aircraft is ready
//   description method entry 54     (description, 4, buffer, 260, 0): writes the identity text
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "api_dll.h"

typedef void* SimMethod;  // an entry of a method table

typedef uint32_t(__stdcall* AircraftMethodFn)(void* aircraft, double number);
typedef void*(__stdcall* AircraftDescriptionFn)(void* aircraft);
typedef uint32_t(__stdcall* IdentityTextFn)(void* description, uint32_t kind, char* buffer,
                                            uint32_t capacity, uint32_t reserved);

enum : uint32_t {
  kAircraftMethodOverridden = 0,
  kAircraftMethodDescription = 27,
  kAircraftStatusWord = 44,
  kDescriptionMethodIdentity = 54,
  kIdentityTextKind = 4,
  kIdentityTextCapacity = 260,
};

struct AircraftStatus {
  uint32_t reserved;
  uint32_t ready;  // non-zero while the aircraft is ready
};
SIM_ASSERT_LAYOUT_I686(offsetof(AircraftStatus, ready) == 4);

// The parts of the objects the core reads, as arrays of words.
inline SimMethod* AircraftMethods(void* aircraft) { return *(SimMethod**)aircraft; }
inline AircraftStatus* AircraftStatusRecord(void* aircraft) {
  return ((AircraftStatus**)aircraft)[kAircraftStatusWord];
}
inline SimMethod* DescriptionMethods(void* description) { return *(SimMethod**)description; }

// Ordinal 9: the user aircraft object, or null when there is none.
KLCX_HOST_API void* __stdcall Sim1UserAircraft();
