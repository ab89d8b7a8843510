// The WAV chunk walk and the sound path rule. Portable: reads through WavSource and includes
// no Windows header, so that it can be fuzzed and run under sanitizers on its own.
#pragma once
#include <stddef.h>
#include <stdint.h>

// Sound paths are built in a buffer of this size, terminator included.
constexpr size_t kSoundPathCapacity = 260;

// The 18-byte format record of a PCM file, in the layout DirectSound takes.
#pragma pack(push, 1)
struct WavFormatRecord {
  uint16_t formatTag;
  uint16_t channels;
  uint32_t samplesPerSecond;
  uint32_t averageBytesPerSecond;
  uint16_t blockAlign;
  uint16_t bitsPerSample;
  uint16_t extraSize;
};
#pragma pack(pop)
static_assert(sizeof(WavFormatRecord) == 18, "the format record is 18 bytes");

constexpr uint16_t kWavFormatPcm = 1;

// A file read from front to back with relative moves.
class WavSource {
 public:
  // Reads up to count bytes at the position and moves past them; gives the number read.
  virtual uint32_t Read(void* into, uint32_t count) = 0;
  virtual uint64_t Position() = 0;
  virtual uint64_t Size() = 0;
  // Moves to an absolute position within 0..Size(); false when that fails.
  virtual bool MoveTo(uint64_t position) = 0;

 protected:
  ~WavSource() = default;
};

// A whole file in memory. Reads stop at its end; moves stay within it.
class WavBytes final : public WavSource {
 public:
  WavBytes(const uint8_t* bytes, uint64_t size) : bytes_(bytes), size_(size) {}
  uint32_t Read(void* into, uint32_t count) override;
  uint64_t Position() override { return position_; }
  uint64_t Size() override { return size_; }
  bool MoveTo(uint64_t position) override;

 private:
  const uint8_t* bytes_;
  uint64_t size_;
  uint64_t position_ = 0;
};

// After a successful walk: the 32-bit sample count behind the "data" identifier, and where
// the samples start. False when the count is missing or reaches past the end of the source.
bool WavSampleSpan(WavSource& source, uint64_t& samplesAt, uint32_t& sampleBytes);

// "SOUND\" + name unless the name holds a backslash; ".WAV" appended when nothing so far holds
// a full stop. False, with as much of the path as fits, when it needs more than the buffer.
bool BuildSoundPath(const char* name, char (&path)[kSoundPathCapacity]);

// Walks the chunks from the start of the source. True when a "data" chunk was reached: the
// source then stands at that chunk's size field and format holds the last "fmt " chunk read.
// False for an invalid file: no "WAVE" after "RIFF", a format other than PCM, a "LIST" chunk,
// "data" before any "fmt ", a chunk size that reaches past the end, or the end before "data".
bool WalkWavChunks(WavSource& source, WavFormatRecord& format);
