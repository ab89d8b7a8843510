// Reading a sound's WAV file by its sound name: opened once, read whole in one read, and
// walked in memory.
#pragma once
#include <windows.h>

#include "wav_chunks.h"

namespace core {

// A WAV file read whole and walked up to its "data" chunk.
struct SoundFile {
  uint8_t* bytes = nullptr;  // the whole file, from the process heap
  uint64_t size = 0;
  WavFormatRecord format = {};
  uint64_t dataAt = 0;  // the offset of the "data" chunk's size field
};

// Reads the file a sound name stands for and walks it up to its "data" chunk. On failure one
// log line is written, nothing is held and the result is false.
bool ReadSoundFile(const char* name, SoundFile& file);
void ReleaseSoundFile(SoundFile& file);

}  // namespace core
