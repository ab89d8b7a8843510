// Positions at a distance and bearing, checked against values worked out by hand from the
// stand-in's unit vectors (north 32767/2^15 at bearing 0, east at bearing 0x4000).
#include <gtest/gtest.h>

#include <string.h>

#include "api_dll.h"
#include "standin_fixture.h"
#include "util_dll.h"
#include "world_geometry.h"

namespace {

constexpr int64_t kMetre = (int64_t)1 << 32;
constexpr int64_t kHeightMetre = 65536;
// 1000 m along a unit component of 32767: 32767 x 1000 x 2^17.
constexpr int64_t kThousandMetres = (int64_t)32767 * 1000 << 17;
constexpr uint32_t kNorth = 0;
constexpr uint32_t kEast = 0x4000;

class WorldGeometry : public StandInFixture {
 protected:
  void SetUp() override {
    StandInFixture::SetUp();
    SetAircraft(start, 0);
  }
  static void SetAircraft(const WorldPosition& position, uint16_t heading) {
    memcpy(SimCtl_StateRecord() + kStateAircraftPosition, &position, sizeof position);
    memcpy(SimCtl_StateRecord() + kStateAircraftHeading, &heading, sizeof heading);
  }
  // The longitude difference the stand-in gives for an east offset at a latitude.
  static int64_t LongitudeFor(int64_t east, int64_t latitude) {
    int64_t result = 0;
    UtilLongitudeForEast(&east, &latitude, &result);
    return result;
  }

  const WorldPosition start = {45 * 111000 * kMetre, 0x0123456789ABCDEF, 300 * kMetre};
};

TEST_F(WorldGeometry, OffsetPositionAlongBearings) {
  struct Case {
    int32_t distance;
    uint32_t bearing;
    int64_t latitudeChange;
    int64_t east;  // east offset handed to the longitude conversion
  };
  const Case cases[] = {
      {0, kNorth, 0, 0},
      {1000, kNorth, kThousandMetres, 0},
      {-1000, kNorth, -kThousandMetres, 0},  // the opposite way
      {1000, kEast, 0, kThousandMetres},
      {1000, 0x7FFF0000u | kEast, 0, kThousandMetres},  // the high half is not a heading
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    WorldPosition out = {1, 2, 3};
    EXPECT_EQ(core::OffsetPosition(c.distance, c.bearing, 10 * kHeightMetre, &start, &out, 0), 0);
    EXPECT_EQ(out.lat, start.lat + c.latitudeChange);
    EXPECT_EQ(out.lon, start.lon + LongitudeFor(c.east, out.lat));
    EXPECT_EQ(out.alt, 10 * kMetre) << "above sea level; the start's altitude is not used";
  }
}

TEST_F(WorldGeometry, HeightsAboveTheGroundTruncateTheElevation) {
  struct Case {
    double groundFeet;
    int32_t height;
    int64_t altitude;
  };
  const Case cases[] = {
      {0.0, 25 * kHeightMetre, 25 * kMetre},
      {328.0839895, 0, (int64_t)6553599 * 65536},  // 99.99999999 m: truncated, not rounded
      {328.0839895, 0x7FFFFFFF, ((int64_t)0x7FFFFFFF + 6553599) * 65536},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.groundFeet);
    G3dCtl_SetGroundFeet(c.groundFeet);
    WorldPosition out;
    core::OffsetPosition(0, kNorth, c.height, &start, &out, KLCX_POS_ABOVE_GROUND);
    EXPECT_EQ(out.alt, c.altitude);
  }
  // Slot 32 ignores the flags that belong to slot 33.
  G3dCtl_SetGroundFeet(1000.0);
  WorldPosition plain;
  WorldPosition flagged;
  core::OffsetPosition(500, kEast, kHeightMetre, &start, &plain, 0);
  core::OffsetPosition(500, kEast, kHeightMetre, &start, &flagged,
                       KLCX_POS_ABSOLUTE_ALT | KLCX_POS_ABSOLUTE_BEARING);
  EXPECT_EQ(memcmp(&plain, &flagged, sizeof plain), 0);
  // The largest height is just below 32768 m.
  core::OffsetPosition(0, kNorth, 0x7FFFFFFF, &start, &plain, 0);
  EXPECT_EQ(plain.alt, (int64_t)0x7FFFFFFF * 65536);
}

TEST_F(WorldGeometry, OneRecordForStartAndResultGivesTheSamePoint) {
  WorldPosition separate;
  core::OffsetPosition(1000, kEast, 0, &start, &separate, 0);
  WorldPosition same = start;
  core::OffsetPosition(1000, kEast, 0, &same, &same, 0);
  EXPECT_EQ(memcmp(&same, &separate, sizeof same), 0);
}

TEST_F(WorldGeometry, OffsetFromAircraftTurnsWithItsHeading) {
  SetAircraft(start, kEast);  // heading east
  WorldPosition ahead;
  WorldPosition fromStart;
  core::OffsetFromAircraft(1000, 0, 0, &ahead, 0);
  core::OffsetPosition(1000, kEast, 0, &start, &fromStart, 0);
  EXPECT_EQ(ahead.lat, fromStart.lat);
  EXPECT_EQ(ahead.lon, fromStart.lon);
  EXPECT_EQ(ahead.alt, start.alt) << "height relative to the aircraft";

  WorldPosition north;
  core::OffsetFromAircraft(1000, 0, 0, &north, KLCX_POS_ABSOLUTE_BEARING);
  EXPECT_EQ(north.lat, start.lat + kThousandMetres);

  // The heading adds to the low half only, wrapping at a full turn.
  SetAircraft(start, 0xC000);
  WorldPosition wrapped;
  core::OffsetFromAircraft(1000, 0x12348000, 0, &wrapped, 0);  // 0xC000 + 0x8000 = 0x4000
  EXPECT_EQ(wrapped.lat, fromStart.lat);
  EXPECT_EQ(wrapped.lon, fromStart.lon);
}

TEST_F(WorldGeometry, OffsetFromAircraftAltitudeRules) {
  G3dCtl_SetGroundFeet(328.0839895);
  struct Case {
    uint32_t flags;
    int64_t altitude;
  };
  const Case cases[] = {
      {0, start.alt + 5 * kMetre},
      {KLCX_POS_ABSOLUTE_ALT, 5 * kMetre},
      {KLCX_POS_ABOVE_GROUND, (int64_t)(5 * 65536 + 6553599) * 65536},
      {KLCX_POS_ABOVE_GROUND | KLCX_POS_ABSOLUTE_ALT, 5 * kMetre},  // above sea level wins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    WorldPosition out;
    EXPECT_EQ(core::OffsetFromAircraft(0, 0, 5 * kHeightMetre, &out, c.flags), 0);
    EXPECT_EQ(out.alt, c.altitude);
  }
}

}  // namespace
