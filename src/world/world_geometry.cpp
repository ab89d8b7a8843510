#include "world_geometry.h"

#include <string.h>

#include "api_dll.h"
#include "g3d_dll.h"
#include "sim_state.h"
#include "util_dll.h"
#include "service_checks.h"

namespace core {
namespace {

// A unit-vector component (scaled by 2^15) times whole metres, shifted by 17: metres x 2^32.
constexpr int kComponentShift = 17;
// Heights are metres x 2^16; positions metres x 2^32.
constexpr int64_t kHeightToPosition = 65536;
constexpr uint32_t kBearingHeadingMask = 0xFFFF;

// Products and sums wrap in 64 bits, as the position form does.
int64_t ComponentOffset(int16_t component, int32_t distance) {
  return (int64_t)((uint64_t)((int64_t)component * distance) << kComponentShift);
}

int64_t WrappingAdd(int64_t a, int64_t b) { return (int64_t)((uint64_t)a + (uint64_t)b); }

int64_t HeightToAltitude(int64_t height) {
  return (int64_t)((uint64_t)height * (uint64_t)kHeightToPosition);
}

// Latitude and longitude of out, distance metres along bearing from `from`.
void OffsetAlong(int32_t distance, uint32_t bearing, const WorldPosition& from,
                 WorldPosition& out) {
  int16_t east = 0;
  int16_t north = 0;
  UtilHeadingVector(bearing, &east, &north);
  const int64_t eastOffset = ComponentOffset(east, distance);
  out.lat = WrappingAdd(from.lat, ComponentOffset(north, distance));
  UtilLongitudeForEast(&eastOffset, &out.lat, &out.lon);
  out.lon = WrappingAdd(out.lon, from.lon);
}

// Height above the ground under out: the elevation in feet becomes minus metres x 65536,
// truncated toward zero, before the height is scaled.
int64_t AboveGround(int32_t height, const WorldPosition& out) {
  double feet = 0.0;
  G3dGroundElevation(&out, &feet, 0, 0, 0);
  const int64_t negatedGround = (int64_t)(feet / kNegatedFeetPerMetre * kHeightToPosition);
  return HeightToAltitude((int64_t)height - negatedGround);
}

}  // namespace

extern "C" int32_t __stdcall OffsetPosition(int32_t distance, uint32_t bearing, int32_t height,
                                            const WorldPosition* from, WorldPosition* out,
                                            uint32_t flags) {
  if (ArgumentMissing(from, "OffsetPosition", "starting position") ||
      ArgumentMissing(out, "OffsetPosition", "result position")) {
    return KLCX_FAILED;
  }
  // A copy, so that a caller passing one record for both gets the right point too.
  const WorldPosition start = *from;
  OffsetAlong(distance, bearing, start, *out);
  out->alt = (flags & KLCX_POS_ABOVE_GROUND) ? AboveGround(height, *out) : HeightToAltitude(height);
  return 0;
}

extern "C" int32_t __stdcall OffsetFromAircraft(int32_t distance, uint32_t bearing, int32_t height,
                                                WorldPosition* out, uint32_t flags) {
  if (ArgumentMissing(out, "OffsetFromAircraft", "result position")) return KLCX_FAILED;
  if (!(flags & KLCX_POS_ABSOLUTE_BEARING)) {
    const uint16_t heading = StateAircraftHeading();
    bearing = (bearing & ~kBearingHeadingMask) | ((bearing + heading) & kBearingHeadingMask);
  }
  const WorldPosition aircraft = StateAircraftPosition();
  OffsetAlong(distance, bearing, aircraft, *out);
  if (flags & KLCX_POS_ABSOLUTE_ALT) {
    out->alt = HeightToAltitude(height);
  } else if (flags & KLCX_POS_ABOVE_GROUND) {
    out->alt = AboveGround(height, *out);
  } else {
    out->alt = WrappingAdd(HeightToAltitude(height), aircraft.alt);
  }
  return 0;
}

}  // namespace core
