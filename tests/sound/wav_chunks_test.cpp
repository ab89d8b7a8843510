#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <utility>

#include "wav_builder.h"
#include "wav_chunks.h"

namespace {

// A file in memory that counts the walk's reads. Every turn of a walk reads at most three
// times and moves past a chunk header of 8 bytes, so a walk that reads more often than
// kReadsPerTurn * (Size() / 8 + 2) has stopped moving forward: the source then reads nothing
// more, which ends the walk instead of hanging the test.
class MemorySource final : public WavSource {
 public:
  static constexpr uint64_t kReadsPerTurn = 3;
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
  bool ExceededItsReads() const { return reads_ > ReadBound(); }
  uint32_t Read(void* into, uint32_t count) override {
    if (++reads_ > ReadBound()) return 0;
    const uint64_t left = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    const uint32_t n = count < left ? count : (uint32_t)left;
    memcpy(into, bytes_.data() + position_, n);
    position_ += n;
    return n;
  }
  uint64_t Position() override { return position_; }
  uint64_t Size() override { return bytes_.size(); }
  bool MoveTo(uint64_t position) override {
    position_ = position;
    return true;
  }

 private:
  uint64_t ReadBound() const { return kReadsPerTurn * (bytes_.size() / 8 + 2); }

  std::string bytes_;
  uint64_t position_ = 0;
  uint64_t reads_ = 0;
};

std::string Repeat(const std::string& text, size_t times) {
  std::string all;
  for (size_t i = 0; i < times; ++i) all += text;
  return all;
}

struct WalkCase {
  const char* what;
  std::string file;
  bool accepted;
};

TEST(WavChunks, AcceptsPcmUpToDataAndRefusesEverythingElse) {
  using namespace wav;
  const std::string pad(1, '\0');
  const WalkCase cases[] = {
      {"minimal file", Minimal(), true},
      {"18-byte fmt chunk", Riff(Fmt(1, true) + Data()), true},
      {"no RIFF header", Fmt() + Data(), true},
      {"unknown chunk skipped", Riff(Chunk("fact", Le32(800)) + Fmt() + Data()), true},
      {"LIST before data", Riff(Fmt() + Chunk("LIST", "INFOxxxx") + Data()), false},
      {"odd chunk with pad byte", Riff(Chunk("junk", "abc") + pad + Fmt() + Data()), false},
      {"floating-point samples", Riff(Fmt(3) + Data()), false},
      {"RIFF without WAVE", "RIFF" + Le32(40) + "AVI " + Fmt() + Data(), false},
      {"data before fmt", Riff(Data() + Fmt()), false},
      {"chunk size past the end", Riff(Chunk("junk", "abcd", 0x7FFFFFF0) + Fmt() + Data()), false},
      {"fmt size past the end", Riff(Chunk("fmt ", Fmt().substr(8), 0xFFFFFFF0) + Data()), false},
      {"end before data", Riff(Fmt()), false},
      {"empty file", "", false},
      {"short fmt chunk at the end", "fmt " + Le32(0) + Le16(1), false},
      // The body's two bytes are all there is: the walk must not go back to the first chunk.
      {"short fmt chunk behind an empty one", Chunk("JUNK", "") + "fmt " + Le32(0) + Le16(1),
       false},
      {"short fmt chunk of 16 bytes", Chunk("JUNK", "") + "fmt " + Le32(16) + Le16(1), false},
      {"many empty chunks", Riff(Repeat(Chunk("junk", ""), 100000) + Fmt() + Data()), true},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemorySource source(c.file);
    WavFormatRecord format;
    memset(&format, 0xAA, sizeof format);
    ASSERT_EQ(WalkWavChunks(source, format), c.accepted);
    EXPECT_FALSE(source.ExceededItsReads()) << "the walk did not move forward";
    if (!c.accepted) continue;
    // The walk stops at the data chunk's size field, with the format as read.
    const size_t dataSize = c.file.rfind("data") + 4;
    EXPECT_EQ(source.Position(), dataSize);
    EXPECT_EQ(format.formatTag, 1);
    EXPECT_EQ(format.channels, 1);
    EXPECT_EQ(format.samplesPerSecond, 8000u);
    EXPECT_EQ(format.bitsPerSample, 8);
  }
}

TEST(WavChunks, A16ByteFmtChunkLeavesTheNextIdentifierInTheExtraSize) {
  MemorySource source(wav::Minimal());
  WavFormatRecord format;
  ASSERT_TRUE(WalkWavChunks(source, format));
  EXPECT_EQ(format.extraSize, 'd' | 'a' << 8);
}

TEST(WavChunks, SoundPathRule) {
  const std::string long249(249, 'n');
  const struct {
    std::string name;
    bool fits;
    std::string path;
  } cases[] = {
      {"engine", true, "SOUND\\engine.WAV"},
      {"fx\\horn", true, "fx\\horn.WAV"},
      {"horn.wav", true, "SOUND\\horn.wav"},
      {"..\\fx\\horn", true, "..\\fx\\horn"},
      {"C:\\sounds\\bell", true, "C:\\sounds\\bell.WAV"},
      {long249, true, "SOUND\\" + long249 + ".WAV"},  // 259 characters
      {long249 + "n", false, ("SOUND\\" + long249 + "n.WA")},
      {std::string(400, 'x'), false, "SOUND\\" + std::string(253, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char path[kSoundPathCapacity];
    memset(path, '#', sizeof path);
    EXPECT_EQ(BuildSoundPath(c.name.c_str(), path), c.fits);
    EXPECT_EQ(std::string(path), c.path);
  }
}

}  // namespace
