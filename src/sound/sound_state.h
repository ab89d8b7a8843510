// What the sound service's loads, services and update pass share.
#pragma once
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <stdint.h>

#include "api_dll.h"

namespace core {

// The core's own bits in a sound's flags, beside the module's KLCX_SOUND_* flags.
enum SoundCoreFlag : uint32_t {
  kSoundApplyVolume = 0x40000000,  // apply the volume at the next running pass
  kSoundHold = 0x80000000,         // the next running pass skips the distance
};

// One loaded sound. The buffer's address is the sound's handle.
struct SoundRecord {
  IDirectSoundBuffer* buffer;
  int32_t latHigh;
  int32_t lonHigh;
  int32_t altHigh;
  uint32_t range2;  // 0: vertical mode
  int32_t level;
  int32_t repeat;     // 0 once, > 0 replay period in passes / 2, < 0 loop
  int32_t countdown;  // passes until the next replay
  uint32_t dist2;     // squared distance of the volume last applied
  const uint8_t* followObject;
  uint32_t flags;
  int32_t volume;  // what the core last set on the buffer: an unchanged volume is not set again
};
SIM_ASSERT_LAYOUT_I686(sizeof(SoundRecord) == 48);

// Sets the buffer's volume unless it already has that volume from the core.
void SetSoundVolume(SoundRecord& sound, int32_t volume);

constexpr int32_t kVolumeSilent = DSBVOLUME_MIN;  // -10000
constexpr int32_t kVolumeFull = DSBVOLUME_MAX;    // 0

extern HostArray soundList;
extern bool soundUpdateRegistered;

inline SoundRecord* SoundAt(uint32_t index) { return (SoundRecord*)soundList.elements + index; }

// Releases the buffer, removes the record and logs line with the handle.
void DropSound(SoundRecord* sound, const char* line);

// High halves of a WorldPosition: what a sound's position keeps.
struct PositionHighs {
  int32_t lat;
  int32_t lon;
  int32_t alt;
};
PositionHighs HighsOf(const WorldPosition& position);

// Square of a coordinate difference in whole metres, saturated to 32 bits so that a far sound
// is out of range rather than near.
uint32_t SquareSaturated(int64_t difference);
uint32_t AddSaturated(uint32_t a, uint32_t b);

}  // namespace core
