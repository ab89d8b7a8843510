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

// Moves to an absolute position; a position past the end of the file is refused.
bool MoveTo(WavSource& source, uint64_t target) {
  return target <= source.Size() && source.MoveTo(target);
}

bool IdIs(const char (&id)[kIdSize], const char* expected) {
  return memcmp(id, expected, kIdSize) == 0;
}

}  // namespace

uint32_t WavBytes::Read(void* into, uint32_t count) {
  const uint64_t left = position_ < size_ ? size_ - position_ : 0;
  const uint32_t n = count < left ? count : (uint32_t)left;
  memcpy(into, bytes_ + position_, n);
  position_ += n;
  return n;
}

bool WavBytes::MoveTo(uint64_t position) {
  if (position > size_) return false;
  position_ = position;
  return true;
}

bool WavSampleSpan(WavSource& source, uint64_t& samplesAt, uint32_t& sampleBytes) {
  if (!ReadWord(source, sampleBytes)) return false;
  samplesAt = source.Position();
  const uint64_t size = source.Size();
  // A count beyond the end of the file is refused before any buffer is made for it.
  return samplesAt <= size && sampleBytes <= size - samplesAt;
}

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
  // Every chunk ends behind its own size field, so each turn moves forward by at least the
  // 8 header bytes: the walk ends after at most Size() / 8 turns.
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
      // walk goes on at the end of the chunk body, counted from where the body starts (for a
      // 16-byte chunk two bytes back), never from where a short read stopped.
      const uint64_t body = source.Position();
      memset(&format, 0, sizeof format);
      source.Read(&format, sizeof format);
      if (format.formatTag != kWavFormatPcm) return false;
      if (!MoveTo(source, body + chunkSize)) return false;
      formatRead = true;
    } else if (IdIs(id, "data")) {
      return formatRead;
    } else if (IdIs(id, "LIST")) {
      return false;
    } else {
      // Skipped by exactly its size: odd sizes get no pad byte.
      uint32_t chunkSize;
      if (!ReadWord(source, chunkSize) || !MoveTo(source, source.Position() + chunkSize))
        return false;
    }
  }
}
