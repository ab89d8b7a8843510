// The sound update pass with 256 looping sounds on real DirectSound buffers: cost per sound per
// running pass, with the viewpoint still (distances only) and moving (every volume set anew).
#include <windows.h>

#include <string.h>

#include "api_dll.h"
#include "bench.h"
#include "core_host.h"
#include "core_values.h"
#include "g3d_control.h"
#include "sim_control.h"
#include "sound_service.h"
#include "sound_state.h"
#include "sound_update.h"

namespace {

constexpr int kSounds = 256;
constexpr int kPasses = 2000;
constexpr int64_t kMetre = 1LL << 32;
constexpr int kEventsPerPass = 3;

void ViewNorth(int64_t metres) {
  const int64_t north = metres * kMetre;
  memcpy(SimCtl_StateRecord() + kStateViewpointPosition, &north, sizeof north);
}

// Nanoseconds per sound per running pass; the viewpoint moves one metre a pass when asked.
double TimePasses(bool moving) {
  const auto start = BenchClock::now();
  for (int pass = 0; pass < kPasses; ++pass) {
    if (moving) ViewNorth(pass % 100);
    for (int event = 0; event < kEventsPerPass; ++event) core::SoundUpdate(0, 0);
  }
  return SecondsSince(start) * 1e9 / kPasses / kSounds;
}

// One buffer's SetVolume, as Wine's DirectSound does it: the floor of a pass that sets volumes.
double TimeSetVolume() {
  IDirectSoundBuffer* buffer = core::SoundAt(0)->buffer;
  const auto start = BenchClock::now();
  for (int call = 0; call < kPasses * 16; ++call) buffer->SetVolume(-(call % 10000));
  return SecondsSince(start) * 1e9 / (kPasses * 16);
}

// Loads kSounds looping sounds with this range and brings the pass into its running state.
bool LoadSounds(int32_t range) {
  const std::string sample = ProgramFolder() + "SOUND\\KlcxSample.wav";
  for (int i = 0; i < kSounds; ++i) {
    SoundHandle sound = core::SoundLoadAt(sample.c_str(), i % 50, 0, 0, range, 0, 0);
    if (!sound) return false;
    core::SoundPlay(sound, -1);
  }
  core::SoundActivate();
  for (int event = 0; event < kEventsPerPass; ++event) core::SoundUpdate(0, 0);
  return true;
}

std::vector<BenchFigure> Run() {
  SimCtl_Reset();
  SetCurrentDirectoryA(ProgramFolder().c_str());
  core::simBuild = kSupportedSimBuild;
  core::mainWindow = CreateWindowA("STATIC", "bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100,
                                   100, nullptr, nullptr, nullptr, nullptr);
  SetForegroundWindow(core::mainWindow);
  G3dCtl_SetAnchor(0, 0, 0, 0.0f);
  std::vector<BenchFigure> figures;
  constexpr int32_t kRange = 500;
  if (!LoadSounds(kRange)) return {{"sound update pass: no DirectSound device", 0, "", ""}};
  figures.push_back({"update pass, 256 ranged sounds, viewpoint still", TimePasses(false),
                     "ns/sound", "goal < 200 ns/sound"});
  figures.push_back({"update pass, 256 ranged sounds, every volume changes", TimePasses(true),
                     "ns/sound", "goal < 200 ns/sound; includes one SetVolume"});
  figures.push_back({"Wine's SetVolume alone, one buffer", TimeSetVolume(), "ns/call",
                     "part of the figure above"});
  core::SoundServiceStop();
  // Vertical mode: no east distance through util.dll, so the core's own share shows.
  if (!LoadSounds(0)) return figures;
  figures.push_back({"update pass, 256 vertical-mode sounds, viewpoint still", TimePasses(false),
                     "ns/sound", "goal < 200 ns/sound"});
  core::SoundServiceStop();
  DestroyWindow(core::mainWindow);
  return figures;
}

const BenchRegistration registered("Sound", Run);

}  // namespace
