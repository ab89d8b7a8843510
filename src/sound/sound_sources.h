// Which file each loaded sound's samples came from: a sound whose file is already in a live
// buffer, unchanged since, shares that buffer's samples (DirectSound's duplicate) instead of
// opening and reading the file again.
#pragma once
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <stdint.h>

#include "wav_chunks.h"

namespace core {

// A sound file as it stands on disk now: its full path, size and last write.
struct SoundSource {
  char path[kSoundPathCapacity];
  uint64_t size;
  FILETIME written;
};

// The file a sound name stands for, as it stands now; false when it cannot be told (the file
// is then read as usual, which reports why).
bool SoundSourceOf(const char* name, SoundSource& source);
// A live buffer filled from that file as it stands now, or null.
IDirectSoundBuffer* SoundSourceBuffer(const SoundSource& source);
// The buffer was just filled from the file.
void RememberSoundSource(const SoundSource& source, IDirectSoundBuffer* buffer);
// The buffer is being released.
void ForgetSoundSource(IDirectSoundBuffer* buffer);

}  // namespace core
