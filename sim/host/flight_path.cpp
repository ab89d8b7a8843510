#include "flight_path.h"

#include <stdio.h>
#include <string.h>

#include "api_dll.h"
#include "g3d_control.h"
#include "sim1_control.h"
#include "sim_control.h"
#include "util_dll.h"

namespace {

constexpr int64_t kMetre = (int64_t)1 << 32;
constexpr int64_t kStartWest = 2000;  // metres west of the airport
constexpr int64_t kMetresPerFrame = 20;
constexpr int64_t kAltitude = 300;  // metres
constexpr uint16_t kHeadingEast = 0x4000;
constexpr uintptr_t kFlightDrawContext = 1;
// The simulator calls the aircraft's overridable method every this many frames.
constexpr uint32_t kMethodPeriod = 50;

// The simulator's position form: metres x 2^32 north and up, its own longitude form east.
struct Position {
  int64_t lat;
  int64_t lon;
  int64_t alt;
};

Position aircraft;
uint32_t lastDrawCount = 0;
char line[128];

void Publish() {
  memcpy(SimCtl_StateRecord() + kStateAircraftPosition, &aircraft, sizeof aircraft);
  memcpy(SimCtl_StateRecord() + kStateViewpointPosition, &aircraft, sizeof aircraft);
}

int64_t LongitudeFor(int64_t eastMetres) {
  const int64_t east = eastMetres * kMetre;
  int64_t difference = 0;
  UtilLongitudeForEast(&east, &aircraft.lat, &difference);
  return difference;
}

}  // namespace

void FlightStart() {
  aircraft.lat = (int64_t)kAirportLatitudeHigh * kMetre;
  aircraft.lon = (int64_t)((uint64_t)(uint32_t)kAirportLongitudeHigh << 32);
  aircraft.lon -= LongitudeFor(kStartWest);
  aircraft.alt = kAltitude * kMetre;
  const uint16_t heading = kHeadingEast;
  memcpy(SimCtl_StateRecord() + kStateAircraftHeading, &heading, sizeof heading);
  Publish();
  Sim1Ctl_NewAircraft("Stand-in Cub");
  Sim1Ctl_SetReady(1);
  SimCtl_SetDrawContext(kFlightDrawContext);
}

const char* FlightStep(uint32_t frame) {
  aircraft.lon += LongitudeFor(kMetresPerFrame);
  Publish();
  if (frame % kMethodPeriod == 0) Sim1Ctl_CallMethod(frame / (double)kMethodPeriod);
  // Draws of the previous frame: tell when objects came into view or left it.
  const uint32_t drawn = G3dCtl_DrawCount();
  G3dCtl_Reset();
  if (drawn == lastDrawCount) return nullptr;
  lastDrawCount = drawn;
  snprintf(line, sizeof line, "simhost: frame %u, %d m from the airport: %u scenery draw(s)",
           (unsigned)frame, (int)(frame * kMetresPerFrame - kStartWest), (unsigned)drawn);
  return line;
}
