// Small WAV files for tests, built from chunks so that each case shows its fault plainly.
#pragma once
#include <stdint.h>

#include <string>

namespace wav {

inline std::string Le32(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = (char)(value >> (8 * i));
  return bytes;
}
inline std::string Le16(uint16_t value) { return Le32(value).substr(0, 2); }

// An identifier, the body's size (or the one given) and the body.
inline std::string Chunk(const std::string& id, const std::string& body, int64_t size = -1) {
  return id + Le32(size < 0 ? (uint32_t)body.size() : (uint32_t)size) + body;
}
// A "fmt " chunk of 16 (or 18) bytes: 8-bit mono at 8000 samples per second.
inline std::string Fmt(uint16_t tag = 1, bool withExtraSize = false) {
  std::string body = Le16(tag) + Le16(1) + Le32(8000) + Le32(8000) + Le16(1) + Le16(8);
  if (withExtraSize) body += Le16(0);
  return Chunk("fmt ", body);
}
inline std::string Data(uint32_t samples = 800) {
  return Chunk("data", std::string(samples, (char)0x80));
}
inline std::string Riff(const std::string& chunks) {
  return "RIFF" + Le32((uint32_t)chunks.size() + 4) + "WAVE" + chunks;
}
inline std::string Minimal() { return Riff(Fmt() + Data()); }

}  // namespace wav
