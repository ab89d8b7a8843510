// The WAV chunk walk over any bytes: it must end, reading only inside the file and moving
// forward by a chunk header each turn, so its reads are bounded by the file's size.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "wav_chunks.h"

namespace {

// Each turn of the walk reads at most three times and passes an 8-byte chunk header.
constexpr uint64_t kReadsPerTurn = 3;
constexpr uint64_t kHeaderSize = 8;

class MemorySource final : public WavSource {
 public:
  MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint32_t Read(void* into, uint32_t count) override {
    if (++reads_ > kReadsPerTurn * (size_ / kHeaderSize + 2)) abort();  // stuck in place
    const uint64_t left = position_ < size_ ? size_ - position_ : 0;
    const uint32_t n = count < left ? count : (uint32_t)left;
    memcpy(into, data_ + position_, n);
    position_ += n;
    return n;
  }
  uint64_t Position() override { return position_; }
  uint64_t Size() override { return size_; }
  bool MoveTo(uint64_t position) override {
    if (position > size_) abort();  // the walk promises to stay inside the file
    position_ = position;
    return true;
  }

 private:
  const uint8_t* data_;
  uint64_t size_;
  uint64_t position_ = 0;
  uint64_t reads_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemorySource source(data, size);
  WavFormatRecord format;
  const bool walked = WalkWavChunks(source, format);
  if (walked) {
    // Success stands behind a "data" identifier.
    const uint64_t at = source.Position();
    if (at < 4 || at > size || memcmp(data + at - 4, "data", 4) != 0) abort();
    if (format.formatTag != kWavFormatPcm) abort();
    // The samples the core copies lie inside the file.
    uint64_t samplesAt = 0;
    uint32_t sampleBytes = 0;
    if (WavSampleSpan(source, samplesAt, sampleBytes) && samplesAt + sampleBytes > size) abort();
  }
  // The core walks the file in memory: the same answer as over the counting source.
  WavBytes bytes(data, size);
  WavFormatRecord again;
  if (WalkWavChunks(bytes, again) != walked) abort();
  return 0;
}
