// A simple flight for simhost --fly: the user aircraft, with the viewpoint on it, flies east
// along a straight line across the stand-in airport, so that scenery objects, sounds and
// aircraft watchers have something to follow.
#pragma once
#include <stdint.h>

// The stand-in airport: high halves of its latitude (whole metres north) and longitude.
constexpr int32_t kAirportLatitudeHigh = 5000000;
constexpr int32_t kAirportLongitudeHigh = 0x12340000;

// Puts a ready user aircraft 2 km west of the airport, heading east.
void FlightStart();
// Moves it on by one frame's distance; returns a line to print when something worth telling
// happened this frame (objects came into or left view), else null.
const char* FlightStep(uint32_t frame);
