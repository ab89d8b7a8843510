#include "wav_chunks.h"

#include <string.h>

namespace {

constexpr char kSoundFolder[] = "SOUND\\";
constexpr char kDefaultExtension[] = ".WAV";
constexpr uint32_t kIdSize = 4;

// Appends text; false, leaving what fits, when the buffer is full.
bool Append(char (&path)[kSoundPathCapacity], size_t& length, const char* text) {
  for (; *text; ++text) {
    if (length + 1 >= kSoundPathCapacity) {
      path[length] = '\0';
      return false;
    }
    path[length++] = *text;
  }
  path[length] = '\0';
  return true;
}

bool ReadWord(WavSource& source, uint32_t& word) {
  uint8_t bytes[4];
  if (source.Read(bytes, sizeof bytes) != sizeof bytes) return false;
  word = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | (uint32_t)bytes[3] << 24;
  return true;
}

// Moves by delta from the current position; a move outside the file is refused.
bool MoveBy(WavSource& source, int64_t delta) {
  const int64_t target = (int64_t)source.Position() + delta;
  if (target < 0 || (uint64_t)target > source.Size()) return false;
  return source.MoveTo((uint64_t)target);
}

bool IdIs(const char (&id)[kIdSize], const char* expected) {
  return memcmp(id, expected, kIdSize) == 0;
}

}  // namespace

bool BuildSoundPath(const char* name, char (&path)[kSoundPathCapacity]) {
  size_t length = 0;
  path[0] = '\0';
  if (!strchr(name, '\\') && !Append(path, length, kSoundFolder)) return false;
  if (!Append(path, length, name)) return false;
  if (!strchr(path, '.')) return Append(path, length, kDefaultExtension);
  return true;
}

bool WalkWavChunks(WavSource& source, WavFormatRecord& format) {
  bool formatRead = false;
  for (;;) {
    char id[kIdSize];
    if (source.Read(id, kIdSize) != kIdSize) return false;
    if (IdIs(id, "RIFF")) {
      // The RIFF size is ignored; the chunks inside its body are walked one by one.
      uint32_t riffSize;
      char formType[kIdSize];
      if (!ReadWord(source, riffSize) || source.Read(formType, kIdSize) != kIdSize ||
          !IdIs(formType, "WAVE"))
        return false;
      (void)riffSize;
    } else if (IdIs(id, "fmt ")) {
      uint32_t chunkSize;
      if (!ReadWord(source, chunkSize)) return false;
      // Always 18 bytes, whatever the chunk's size; a short read leaves the rest zero. The
      // move by size - 18 then lands at the end of the chunk body.
      memset(&format, 0, sizeof format);
      source.Read(&format, sizeof format);
      if (format.formatTag != kWavFormatPcm) return false;
      if (!MoveBy(source, (int64_t)chunkSize - (int64_t)sizeof format)) return false;
      formatRead = true;
    } else if (IdIs(id, "data")) {
      return formatRead;
    } else if (IdIs(id, "LIST")) {
      return false;
    } else {
      // Skipped by exactly its size: odd sizes get no pad byte.
      uint32_t chunkSize;
      if (!ReadWord(source, chunkSize) || !MoveBy(source, chunkSize)) return false;
    }
  }
}
