// Squared distances between a sound and the viewpoint, in whole metres, from the high halves
// of world positions.
#pragma once
#include <stdint.h>

#include "klcx_module.h"

namespace core {

// High halves of a WorldPosition: what a sound's position keeps.
struct PositionHighs {
  int32_t lat;
  int32_t lon;
  int32_t alt;
};
PositionHighs HighsOf(const WorldPosition& position);

// Square of a coordinate difference in whole metres, saturated to 32 bits so that a far sound
// is out of range rather than near.
uint32_t SquareSaturated(int64_t difference);
uint32_t AddSaturated(uint32_t a, uint32_t b);

}  // namespace core
