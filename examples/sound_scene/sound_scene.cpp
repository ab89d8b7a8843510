// sound_scene: the sound service in the simulator stand-in, as `make demo` shows it. The
// core's code runs here with the stand-in's DLLs and a window in front; the scene calls the
// sound services through the same table a module gets, moves the viewpoint through the
// stand-in's state record and prints what DirectSound was told.
//
//   sound_scene [--metres-per-frame M]
//
// 1. A one-shot chime next to the viewpoint plays to its end; the core then unloads it.
// 2. A repeating chime at the graphics anchor, 10 m ahead: the viewpoint drives north away
//    from it, its volume falls with the squared distance, and one metre beyond its 150 m
//    range the core unloads it.
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "api_dll.h"
#include "core_host.h"
#include "core_services.h"
#include "core_values.h"
#include "g3d_control.h"
#include "host_log.h"
#include "sim_control.h"
#include "sound_service.h"
#include "sound_state.h"
#include "sound_update.h"

namespace {

constexpr char kSampleSound[] = "KlcxSample";  // SOUND\KlcxSample.WAV in the simulator folder
constexpr int64_t kMetre = 1LL << 32;
constexpr int32_t kAnchorAheadMetres = 10;
constexpr int32_t kRangeMetres = 150;
constexpr int32_t kRepeatPeriod = 4;  // replayed every 8 running passes
constexpr DWORD kFrameMs = 16;
constexpr int kMaxFrames = 3000;
constexpr int kReportEvery = 12;  // frames

const CoreServices& services = core::coreServices;

void PumpMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

void Frame() {
  PumpMessages();
  SimCtl_RunFrame();
  Sleep(kFrameMs);
}

void MoveViewpoint(double northMetres) {
  const int64_t north = (int64_t)(northMetres * kMetre);
  memcpy(SimCtl_StateRecord() + kStateViewpointPosition, &north, sizeof north);
}

bool Loaded(SoundHandle sound) {
  for (uint32_t i = 0; i < core::soundList.count; ++i)
    if ((void*)core::SoundAt(i)->buffer == (void*)sound) return true;
  return false;
}

// What the scene reports: the volume the buffer was last given.
long VolumeOf(SoundHandle sound) {
  LONG volume = 0;
  ((IDirectSoundBuffer*)sound)->GetVolume(&volume);
  return volume;
}

}  // namespace

int main(int argc, char** argv) {
  double metresPerFrame = 1.0;
  if (argc == 3 && strcmp(argv[1], "--metres-per-frame") == 0) metresPerFrame = atof(argv[2]);
  // The simulator runs in its own folder: sounds and the graphics library are found there.
  SetCurrentDirectoryA(ProgramFolder().c_str());
  HostLogEcho(true);
  core::logText = HostLogText;
  core::logFormat = HostLogFormat;
  core::simBuild = kSupportedSimBuild;
  core::mainWindow = CreateWindowA("STATIC", "Simulator stand-in: sound scene",
                                   WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 200, nullptr,
                                   nullptr, nullptr, nullptr);
  SetForegroundWindow(core::mainWindow);
  SimCtl_SetMainWindow(core::mainWindow);
  G3dCtl_SetAnchor(kAnchorAheadMetres * kMetre, 0, 0, (float)kAnchorAheadMetres);

  // What the core's first frame does for the sound service.
  core::SoundCheckForeground();
  if (core::SoundServiceStart() != 0) {
    fprintf(stderr, "sound_scene: no DirectSound device (is ALSA_CONFIG_PATH set?)\n");
    return 1;
  }

  printf("sound_scene: a one-shot chime at the viewpoint\n");
  SoundHandle chime = services.SoundLoadAt(kSampleSound, 0, 0, 0, kRangeMetres, 0, 0);
  if (!chime) return 1;
  services.SoundPlay(chime, 0);
  int frames = 0;
  while (Loaded(chime) && ++frames < kMaxFrames) Frame();
  printf("sound_scene: the chime ended after %d frames\n", frames);

  printf("sound_scene: a repeating chime at the anchor, %d m ahead; the viewpoint moves away\n",
         kAnchorAheadMetres);
  SoundHandle beacon = services.SoundLoad(kSampleSound, kRangeMetres, 0, SOUND_AT_ANCHOR);
  if (!beacon) return 1;
  services.SoundPlay(beacon, kRepeatPeriod);
  double viewpoint = 0;
  for (frames = 1; frames < kMaxFrames; ++frames) {
    viewpoint -= metresPerFrame;
    MoveViewpoint(viewpoint);
    Frame();
    if (!Loaded(beacon)) break;
    if (frames % kReportEvery == 0)
      printf("sound_scene: viewpoint %5.1f m from the chime, volume %6ld\n",
             kAnchorAheadMetres - viewpoint, VolumeOf(beacon));
  }
  printf("sound_scene: %s at %.1f m\n", Loaded(beacon) ? "still loaded" : "the chime is gone",
         kAnchorAheadMetres - viewpoint);
  core::SoundServiceStop();
  DestroyWindow(core::mainWindow);
  return Loaded(beacon) ? 1 : 0;
}
