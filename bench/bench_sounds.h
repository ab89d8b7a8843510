// The sound benches' shared scene: a stand-in with a main window and a viewpoint, and 256
// looping sounds on real DirectSound buffers.
#pragma once
#include <stdint.h>

constexpr int kBenchSounds = 256;
// Every third update event runs the pass.
constexpr int kBenchEventsPerPass = 3;

// A fresh stand-in with the core's main window in front and the anchor at the origin.
void BenchSoundsSetUp();
// Puts the viewpoint this many metres north of the origin.
void BenchViewNorth(int64_t metres);
// Loads kBenchSounds looping sounds (range, flags, metresNorth + i % 50 north) and brings the
// pass into its running state; false without a DirectSound device.
bool BenchLoadSounds(int32_t range, uint32_t flags = 0, int32_t metresNorth = 0);
// Stops the sounds and closes the main window.
void BenchSoundsTearDown();
