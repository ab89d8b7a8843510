/*
 * The shared list of loaded sounds, and the steps that set a sound's volume and drop a sound.
 */
#include "sound_list.h"

#include "log.h"
#include "sound_sources.h"

namespace core {

HostArray soundList = MakeHostArray(4, sizeof(SoundRecord));

void ApplySoundVolume(SoundRecord& sound, int32_t volume) {
  sound.buffer->SetVolume(volume);
  sound.volume = volume;
}

void SetSoundVolume(SoundRecord& sound, int32_t volume) {
  if (volume != sound.volume) ApplySoundVolume(sound, volume);
}

void DropSound(SoundRecord* sound, const char* line) {
  // Kept in a local because the record is removed before the log line needs the handle.
  IDirectSoundBuffer* buffer = sound->buffer;
  ForgetSoundSource(buffer);
  buffer->Release();
  ApiArrayRemove(&soundList, sound);
  LogFormat(line, kLogProgress, buffer);
}

}  // namespace core
