// The sound update pass with 256 looping sounds on real DirectSound buffers: cost per sound per
// running pass, with the viewpoint still (distances only) and moving (every volume set anew).
#include <windows.h>

#include <string.h>

#include <string>

#include "api_dll.h"
#include "bench.h"
#include "bench_sounds.h"
#include "core_host.h"
#include "core_values.h"
#include "g3d_control.h"
#include "sim_control.h"
#include "sound_list.h"
#include "sound_service.h"
#include "sound_update.h"

namespace {

constexpr int kSounds = kBenchSounds;
constexpr int kPasses = 2000;
constexpr int kEventsPerPass = kBenchEventsPerPass;

// What the timed passes lacked: a pass walks the sounds only while the simulator counts as
// in front (running), and only the sounds still loaded.
std::string PassShortfall() {
  if (core::soundActivity != core::kSoundRunning)
    return "the update pass did not run: the simulator did not count as in front";
  return Shortfall("sounds walked by each pass", core::soundList.count, kSounds);
}

// Nanoseconds per sound per running pass; the viewpoint moves one metre a pass when asked.
BenchFigure TimePasses(bool moving, const char* name, const char* baseline) {
  const auto start = BenchClock::now();
  for (int pass = 0; pass < kPasses; ++pass) {
    if (moving) BenchViewNorth(pass % 100);
    for (int event = 0; event < kEventsPerPass; ++event) core::SoundUpdate(0, 0);
  }
  return {name, SecondsSince(start) * 1e9 / kPasses / kSounds, "ns/sound", baseline,
          PassShortfall()};
}

// One buffer's SetVolume, as Wine's DirectSound does it: the floor of a pass that sets volumes.
double TimeSetVolume() {
  IDirectSoundBuffer* buffer = core::SoundAt(0)->buffer;
  const auto start = BenchClock::now();
  for (int call = 0; call < kPasses * 16; ++call) buffer->SetVolume(-(call % 10000));
  return SecondsSince(start) * 1e9 / (kPasses * 16);
}

std::vector<BenchFigure> Run() {
  BenchSoundsSetUp();
  std::vector<BenchFigure> figures;
  constexpr int32_t kRange = 500;
  if (!BenchLoadSounds(kRange)) return NotRun("sound update pass", "no DirectSound device");
  figures.push_back(
      TimePasses(false, "update pass, 256 ranged sounds, viewpoint still", "goal < 200 ns/sound"));
  figures.push_back(TimePasses(true, "update pass, 256 ranged sounds, every volume changes",
                               "goal < 200 ns/sound; includes one SetVolume"));
  figures.push_back({"Wine's SetVolume alone, one buffer", TimeSetVolume(), "ns/call",
                     "part of the figure above"});
  core::SoundServiceStop();
  // Vertical mode: no east distance through util.dll, so the core's own share shows.
  if (!BenchLoadSounds(0)) return figures;
  figures.push_back(TimePasses(false, "update pass, 256 vertical-mode sounds, viewpoint still",
                               "goal < 200 ns/sound"));
  BenchSoundsTearDown();
  return figures;
}

const BenchRegistration registered("Sound", Run);

}  // namespace
