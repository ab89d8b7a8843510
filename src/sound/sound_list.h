// The loaded sounds: one record per sound, in the list that the services and the update pass
// share.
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

constexpr int32_t kVolumeSilent = DSBVOLUME_MIN;  // -10000
constexpr int32_t kVolumeFull = DSBVOLUME_MAX;    // 0

extern HostArray soundList;

inline SoundRecord* SoundAt(uint32_t index) { return (SoundRecord*)soundList.elements + index; }

// Sets the buffer's volume and keeps it in the record.
void ApplySoundVolume(SoundRecord& sound, int32_t volume);
// The same, unless the buffer already has that volume from the core.
void SetSoundVolume(SoundRecord& sound, int32_t volume);
// Releases the buffer, removes the record and logs line with the handle.
void DropSound(SoundRecord* sound, const char* line);

}  // namespace core
