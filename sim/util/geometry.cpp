// The simulator's position helpers (util.dll ordinals 72, 77, 78).
//
// Positions: north and up in metres x 2^32; longitude as a fraction of the full circle,
// 2^64 for 360 degrees, so that differences wrap naturally. Latitude in radians is taken as
// the north distance over the earth's radius, which is all these helpers need.
#include <math.h>

#include "util_dll.h"

namespace {

constexpr double kEarthRadius = 6378137.0;  // metres
constexpr double kTwoPi = 6.283185307179586;
constexpr double kFixedOne = 4294967296.0;              // 2^32: one metre
constexpr double kFullCircle = 18446744073709551616.0;  // 2^64: longitude units per turn
constexpr double kHeadingTurn = 65536.0;                // u16 heading units per turn
constexpr double kUnitFraction = 32767.0;               // i16 fraction for 1.0

double LatitudeRadians(int64_t north) { return (double)north / kFixedOne / kEarthRadius; }

// Callers ask many times at one latitude (the viewpoint's, in every sound pass): the last
// answer is kept.
double MetresPerTurnEast(int64_t north) {
  static int64_t lastNorth = 0;
  static double lastMetres = kTwoPi * kEarthRadius;
  if (north != lastNorth) {
    lastNorth = north;
    lastMetres = kTwoPi * kEarthRadius * cos(LatitudeRadians(north));
  }
  return lastMetres;
}

}  // namespace

extern "C" void __stdcall UtilHeadingVector(uint32_t heading, int16_t* east, int16_t* north) {
  const double angle = (uint16_t)heading / kHeadingTurn * kTwoPi;
  *east = (int16_t)lround(sin(angle) * kUnitFraction);
  *north = (int16_t)lround(cos(angle) * kUnitFraction);
}

extern "C" void __stdcall UtilLongitudeForEast(const int64_t* eastOffset, const int64_t* latitude,
                                               int64_t* result) {
  const double turns = (double)*eastOffset / kFixedOne / MetresPerTurnEast(*latitude);
  *result = (int64_t)llround(turns * kFullCircle);
}

extern "C" void __stdcall UtilEastForLongitude(const int64_t* longitudeDifference,
                                               const void* position, int64_t* result) {
  const int64_t north = *(const int64_t*)position;
  const double turns = (double)*longitudeDifference / kFullCircle;
  *result = (int64_t)llround(turns * MetresPerTurnEast(north) * kFixedOne);
}
