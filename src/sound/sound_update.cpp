#include "sound_update.h"

#include <string.h>

#include "core_values.h"
#include "log.h"
#include "sim_state.h"
#include "sound_distance.h"
#include "sound_list.h"
#include "sound_service.h"
#include "util_dll.h"

namespace core {

uint32_t soundActivity = kSoundActivationDue;

namespace {

constexpr uint32_t kPassEvery = 3;  // frame events per running pass
uint32_t updateDivider = kPassEvery;

// With more sounds than this, the running pass is spread over the events of its period: each
// event visits one share of the sounds, so that every sound still has its pass every third
// event but no single frame sets every volume. Up to that many, the due event visits them all.
constexpr uint32_t kSpreadAbove = 32;
constexpr uint32_t kWholePass = kPassEvery;  // a share number that visits every sound
constexpr uint32_t kGoldenRatio32 = 2654435761u;
constexpr uint32_t kHandleAlignmentBits = 4;

// The share a sound belongs to, from its handle, which stays the same while it is loaded.
// Hashed: buffers lie at regular strides that a plain remainder could put into one share.
uint32_t ShareOf(const SoundRecord& sound) {
  const uint32_t hash = (uint32_t)((uintptr_t)sound.buffer >> kHandleAlignmentBits) *
                        kGoldenRatio32;
  return (uint32_t)(((uint64_t)hash * kPassEvery) >> 32);
}

// dist2 after activation: every distance then counts as changed.
constexpr uint32_t kDistanceUnknown = 0x7FFFFFFF;
// What the activation pass sets: silence, or just above it where a buffer already was silent,
// so that every buffer's volume changes.
constexpr int32_t kVolumeNearSilent = -9998;

// Followed objects hold a WorldPosition whose high halves lie at these bytes.
constexpr uint32_t kFollowLatHigh = 24;
constexpr uint32_t kFollowLonHigh = 32;
constexpr uint32_t kFollowAltHigh = 40;

bool SimulatorInForeground() { return GetForegroundWindow() == mainWindow; }

void ApplyVolume(SoundRecord& sound) {
  SetSoundVolume(sound, SoundVolume(sound.range2, sound.dist2, sound.level));
  sound.flags &= ~kSoundApplyVolume;
}

void FollowTargets(SoundRecord& sound) {
  if (sound.flags & KLCX_SOUND_FOLLOW_AIRCRAFT) {
    const PositionHighs aircraft = HighsOf(StateAircraftPosition());
    sound.latHigh = aircraft.lat;
    sound.lonHigh = aircraft.lon;
    sound.altHigh = aircraft.alt;
  }
  // No service attaches an object yet: without one the sound keeps its position.
  if ((sound.flags & KLCX_SOUND_FOLLOW_OBJECT) && sound.followObject) {
    memcpy(&sound.latHigh, sound.followObject + kFollowLatHigh, sizeof sound.latHigh);
    memcpy(&sound.lonHigh, sound.followObject + kFollowLonHigh, sizeof sound.lonHigh);
    memcpy(&sound.altHigh, sound.followObject + kFollowAltHigh, sizeof sound.altHigh);
  }
}

// Squared distance from the viewpoint in whole metres, saturated at 32 bits.
uint32_t Distance2(const SoundRecord& sound, const WorldPosition& viewpoint) {
  const PositionHighs view = HighsOf(viewpoint);
  const uint32_t vertical = SquareSaturated((int64_t)view.alt - sound.altHigh);
  if (sound.range2 == 0) return vertical;
  // Longitude differences wrap around the globe, so their high half is taken modulo 2^32.
  const int64_t longitudeDifference =
      (int64_t)((uint64_t)(uint32_t)(view.lon - sound.lonHigh) << 32);
  int64_t east = 0;
  UtilEastForLongitude(&longitudeDifference, &viewpoint, &east);
  const uint32_t north = SquareSaturated((int64_t)view.lat - sound.latHigh);
  return AddSaturated(AddSaturated(north, SquareSaturated(east >> 32)), vertical);
}

void ActivationPass() {
  for (uint32_t i = soundList.count; i-- > 0;) {
    SoundRecord& sound = *SoundAt(i);
    LONG volume = 0;
    sound.buffer->GetVolume(&volume);
    ApplySoundVolume(sound, volume == kVolumeSilent ? kVolumeNearSilent : kVolumeSilent);
  }
}

// The running pass over the sounds of one share, or of all with kWholePass.
void RunningPass(uint32_t share) {
  const WorldPosition view = StateViewpointPosition();
  for (uint32_t i = soundList.count; i-- > 0;) {
    SoundRecord& sound = *SoundAt(i);
    if (share != kWholePass && ShareOf(sound) != share) continue;
    if (sound.repeat == 0) {
      DWORD status = 0;
      if (SUCCEEDED(sound.buffer->GetStatus(&status)) && !(status & DSBSTATUS_PLAYING)) {
        DropSound(&sound, "Sound: hnd %1!08X! unloaded\r\n");
        continue;
      }
    } else if (sound.repeat > 0 && --sound.countdown <= 0) {
      sound.countdown = 2 * sound.repeat;
      sound.buffer->Play(0, 0, 0);
      LogFormat("Sound: hnd %1!08X! repeated\r\n", kLogProgress, sound.buffer);
    }
    if (sound.flags & kSoundHold) {
      sound.flags &= ~kSoundHold;
      if (sound.flags & kSoundApplyVolume) ApplyVolume(sound);
      continue;
    }
    FollowTargets(sound);
    const uint32_t dist2 = Distance2(sound, view);
    if (sound.range2 != 0 && dist2 > sound.range2 &&
        !(sound.flags & KLCX_SOUND_KEEP_OUT_OF_RANGE)) {
      DropSound(&sound, "Sound: hnd %1!08X! unloaded because out of scope\r\n");
      continue;
    }
    if (dist2 == sound.dist2) continue;
    sound.dist2 = dist2;
    ApplyVolume(sound);
  }
}

}  // namespace

void SoundActivate() {
  for (uint32_t i = soundList.count; i-- > 0;) {
    SoundAt(i)->flags &= ~kSoundHold;
    SoundAt(i)->dist2 = kDistanceUnknown;
  }
  soundActivity = kSoundActivationDue;
  updateDivider = 1;
}

void SoundSimulatorDeactivated() { soundActivity = kSoundInactive; }

void SoundUpdateForget() {
  soundActivity = kSoundActivationDue;
  updateDivider = kPassEvery;
}

void SoundCheckForeground() {
  DWORD foregroundProcess = 0;
  GetWindowThreadProcessId(GetForegroundWindow(), &foregroundProcess);
  if (foregroundProcess == GetCurrentProcessId()) {
    SoundActivate();
  } else {
    SoundSimulatorDeactivated();
  }
}

void __stdcall SoundUpdate(uint32_t, uint32_t) {
  if (soundActivity == kSoundInactive) {
    if (SimulatorInForeground()) SoundActivate();
    return;
  }
  if (soundList.count == 0) return;
  const bool spread = soundActivity == kSoundRunning && soundList.count > kSpreadAbove;
  if (--updateDivider != 0) {
    // The events between two due events carry the other shares of a spread pass.
    if (spread) RunningPass(kPassEvery - updateDivider);
    return;
  }
  updateDivider = kPassEvery;
  if (soundActivity == kSoundActivationDue) {
    if (!SimulatorInForeground()) return;
    ActivationPass();
    soundActivity = kSoundRunning;
    updateDivider = 1;
    return;
  }
  RunningPass(spread ? 0 : kWholePass);
}

}  // namespace core
