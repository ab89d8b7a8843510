#include "bench_sounds.h"

#include <windows.h>

#include <string.h>

#include <string>

#include "api_dll.h"
#include "core_host.h"
#include "core_values.h"
#include "g3d_control.h"
#include "sim_control.h"
#include "sound_service.h"
#include "sound_update.h"

namespace {
// One metre in the state record's position format, which has 32 fraction bits.
constexpr int64_t kMetre = 1LL << 32;
}

void BenchSoundsSetUp() {
  // A group before may have run the linked core's Deinit, which leaves it refusing sounds.
  core::coreStopping = false;
  SimCtl_Reset();
  SetCurrentDirectoryA(ProgramFolder().c_str());
  core::simBuild = kSupportedSimBuild;
  core::mainWindow = CreateWindowA("STATIC", "bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100,
                                   100, nullptr, nullptr, nullptr, nullptr);
  SetForegroundWindow(core::mainWindow);
  G3dCtl_SetAnchor(0, 0, 0, 0.0f);
}

void BenchViewNorth(int64_t metres) {
  const int64_t north = metres * kMetre;
  memcpy(SimCtl_StateRecord() + kStateViewpointPosition, &north, sizeof north);
}

bool BenchLoadSounds(int32_t range, uint32_t flags, int32_t metresNorth) {
  const std::string sample = ProgramFolder() + "SOUND\\KlcxSample.wav";
  for (int i = 0; i < kBenchSounds; ++i) {
    SoundHandle sound =
        core::SoundLoadAt(sample.c_str(), metresNorth + i % 50, 0, 0, range, 0, flags);
    if (!sound) return false;
    core::SoundPlay(sound, -1);
  }
  core::SoundActivate();
  // The pass runs once every kBenchEventsPerPass events, so this many events run it at least once
  // before any timing.
  for (int event = 0; event < kBenchEventsPerPass; ++event) core::SoundUpdate(0, 0);
  return true;
}

void BenchSoundsTearDown() {
  core::SoundServiceStop();
  DestroyWindow(core::mainWindow);
}
