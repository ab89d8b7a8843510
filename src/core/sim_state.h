// The values the core reads from the simulator's state record (api.dll's data export): the
// one place that knows where each sits and how wide it is. Each read copies the bytes, since
// the record gives no alignment.
#pragma once
#include <stdint.h>
#include <string.h>

#include "api_dll.h"
#include "klcx_module.h"

namespace core {

template <typename T>
T StateValue(StateRecordOffset offset) {
  T value;
  memcpy(&value, ApiStateRecord + offset, sizeof value);
  return value;
}

inline WorldPosition StateAircraftPosition() {
  return StateValue<WorldPosition>(kStateAircraftPosition);
}
inline WorldPosition StateViewpointPosition() {
  return StateValue<WorldPosition>(kStateViewpointPosition);
}
// A 16-bit heading, 65536 a full turn.
inline uint16_t StateAircraftHeading() { return StateValue<uint16_t>(kStateAircraftHeading); }
// The simulator holds the script scheduler while this word is not 0.
inline bool StateSchedulerPaused() { return StateValue<uint32_t>(kStateSchedulerPaused) != 0; }
// Scenery gets its second draw pass while this halfword is not 0.
inline bool StateSecondDrawPass() { return StateValue<uint16_t>(kStateSecondDrawPass) != 0; }

// The high half of a position coordinate: whole metres (latitude, altitude), the longitude's
// high word.
inline int32_t HighHalf(int64_t coordinate) { return (int32_t)(coordinate >> 32); }

}  // namespace core
