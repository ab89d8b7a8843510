/*
 * Saturating helpers for squared distances between high-half coordinates: a square or a sum that
 * would pass 32 bits becomes UINT32_MAX instead of wrapping.
 */
#include "sound_distance.h"

#include "sim_state.h"

namespace core {

uint32_t SquareSaturated(int64_t difference) {
  constexpr int64_t kLargestSquared = 0xFFFF;  // 65535 squared still fits 32 bits
  if (difference > kLargestSquared || difference < -kLargestSquared) return UINT32_MAX;
  return (uint32_t)(difference * difference);
}

// Comparing a with UINT32_MAX - b never forms the overflowing sum.
uint32_t AddSaturated(uint32_t a, uint32_t b) { return a > UINT32_MAX - b ? UINT32_MAX : a + b; }

PositionHighs HighsOf(const WorldPosition& position) {
  return {HighHalf(position.lat), HighHalf(position.lon), HighHalf(position.alt)};
}

}  // namespace core
