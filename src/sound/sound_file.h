// Opening a sound's WAV file by its sound name.
#pragma once
#include <windows.h>

#include "wav_chunks.h"

namespace core {

// Opens the file a sound name stands for and walks it up to its "data" chunk. The open file
// stands at that chunk's size field and format holds its PCM format; on failure one log line
// is written and the result is INVALID_HANDLE_VALUE.
HANDLE OpenSoundFile(const char* name, WavFormatRecord* format);

// Bytes from the file's position to its end.
uint64_t BytesLeft(HANDLE file);

}  // namespace core
