// Positions at a distance and bearing from a given point or from the user aircraft, in the
// simulator's fixed-point position form.
#pragma once
#include <stdint.h>

#include "klcx_module.h"

namespace core {

// Feet per metre, negated: turns a ground elevation in feet into minus metres.
constexpr double kNegatedFeetPerMetre = -3.280839895013123;

// distance in whole metres, bearing a 16-bit heading in the low half, height in metres x
// 65536. Both return 0.
extern "C" int32_t __stdcall OffsetPosition(int32_t distance, uint32_t bearing, int32_t height,
                                            const WorldPosition* from, WorldPosition* out,
                                            uint32_t flags);
extern "C" int32_t __stdcall OffsetFromAircraft(int32_t distance, uint32_t bearing, int32_t height,
                                                WorldPosition* out, uint32_t flags);

}  // namespace core
