// The simulator's util.dll functions, imported by ordinal (see util.def). Positions are the
// simulator's 64-bit forms: metres x 2^32 north and up, its own longitude form east.
#pragma once
#include <stdint.h>

#include "api_dll.h"

// The angle is a 16-bit heading (65536 a full turn) in the low half of the word.
KLCX_HOST_API void __stdcall UtilHeadingVector(uint32_t angle, int16_t* east, int16_t* north);
KLCX_HOST_API void __stdcall UtilLongitudeForEast(const int64_t* eastOffset,
                                                  const int64_t* latitude, int64_t* result);
KLCX_HOST_API void __stdcall UtilEastForLongitude(const int64_t* longitudeDifference,
                                                  const void* position, int64_t* result);
