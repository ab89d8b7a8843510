#include <gtest/gtest.h>

#include <stdint.h>

#include "util_dll.h"

namespace {

// The high 32 bits hold whole metres, the low 32 bits the fraction.
constexpr int64_t kMetre = (int64_t)1 << 32;

TEST(GeometryStandIn, HeadingVectorPointsEastAndNorth) {
  struct Case {
    uint16_t heading;
    int16_t east, north;
  };
  // A full turn is 0x10000, so 0x4000 is a quarter turn: 0 points north and 0x4000 east, with unit
  // length scaled to 32767.
  const Case cases[] = {{0, 0, 32767},
                        {0x4000, 32767, 0},
                        {0x8000, 0, -32767},
                        {0xC000, -32767, 0}};
  for (const Case& c : cases) {
    // Preset to 99 so an output the call never wrote would fail.
    int16_t east = 99, north = 99;
    UtilHeadingVector(c.heading, &east, &north);
    EXPECT_EQ(east, c.east) << c.heading;
    EXPECT_EQ(north, c.north) << c.heading;
  }
}

TEST(GeometryStandIn, LongitudeDifferenceAndEastDistanceAreInverse) {
  for (int64_t northMetres : {0LL, 3000000LL, -5000000LL}) {
    // North is the first of the three words; the conversions take their latitude from it.
    const int64_t position[3] = {northMetres * kMetre, 0, 0};
    const int64_t east = 1500 * kMetre;
    int64_t longitude = 0, back = 0;
    UtilLongitudeForEast(&east, &position[0], &longitude);
    UtilEastForLongitude(&longitude, position, &back);
    EXPECT_NEAR((double)back / kMetre, 1500.0, 0.001) << northMetres;
  }
  // Further from the equator the same distance spans more longitude.
  const int64_t east = 1000 * kMetre, equator = 0, north = 5000000 * kMetre;
  int64_t atEquator = 0, atNorth = 0;
  UtilLongitudeForEast(&east, &equator, &atEquator);
  UtilLongitudeForEast(&east, &north, &atNorth);
  EXPECT_GT(atNorth, atEquator);
}

}  // namespace
