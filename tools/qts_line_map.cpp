/*
 * Writes and reads the line map that sits in an image's gap between header and body. WriteLineMap
 * builds everything after the magic first, so that its byte count can go in front of it.
 * ReadLineMap finds the gap through the header's body offset word. A Reader then walks the gap
 * under bounds checks to fill a LineMap. LineAt and NameAt answer lookups on the result.
 */
#include "qts_line_map.h"

#include <string.h>

#include "script_format.h"

namespace qts {
namespace {

constexpr char kMagic[8] = {'Q', 'T', 'S', 'M', 'A', 'P', '1', '\0'};

// Little-endian: 0x01020304 goes out as the bytes 04 03 02 01.
void Put32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back((char)(value >> (8 * i)));
}

// Reads forward only, never past end.
struct Reader {
  const uint8_t* at;
  const uint8_t* end;
  bool ok = true;
  uint32_t U32() {
    if (end - at < 4) return ok = false, 0;
    const uint32_t value = qtz::ReadU32(at);
    at += 4;
    return value;
  }
  uint32_t U16() {
    if (end - at < 2) return ok = false, 0;
    const uint32_t value = qtz::ReadU16(at);
    at += 2;
    return value;
  }
  uint32_t U8() {
    if (end - at < 1) return ok = false, 0;
    return *at++;
  }
  std::string Text(uint32_t length) {
    if ((uint32_t)(end - at) < length) return ok = false, std::string();
    std::string text((const char*)at, length);
    at += length;
    return text;
  }
};

}  // namespace

// Linear scan that relies on entries in ascending offset order; with entries (0,3) and (12,4),
// offset 8 gives 3, offset 12 gives 4, and any offset when the list is empty gives 0.
uint32_t LineMap::LineAt(uint32_t offset) const {
  uint32_t line = 0;
  for (const auto& entry : lines) {
    if (entry.first > offset) break;
    line = entry.second;
  }
  return line;
}

// Only an exact offset match counts; the first matching entry wins.
std::string LineMap::NameAt(uint32_t offset) const {
  for (const MapName& name : names)
    if (name.offset == offset) return name.name;
  return {};
}

std::string WriteLineMap(const LineMap& map) {
  std::string rest;
  // The name's length goes out as two bytes, low byte first, matching the U16 read back.
  rest.push_back((char)map.source.size());
  rest.push_back((char)(map.source.size() >> 8));
  rest += map.source;
  Put32(rest, (uint32_t)map.lines.size());
  for (const auto& entry : map.lines) {
    Put32(rest, entry.first);
    Put32(rest, entry.second);
  }
  Put32(rest, (uint32_t)map.names.size());
  for (const MapName& name : map.names) {
    Put32(rest, name.offset);
    rest.push_back((char)name.kind);
    rest.push_back((char)name.name.size());
    rest += name.name;
  }
  // The byte count written after the magic covers only the part after it, so a reader can bound
  // its parse to exactly that part.
  std::string out(kMagic, sizeof kMagic);
  Put32(out, (uint32_t)rest.size());
  return out + rest;
}

bool ReadLineMap(const uint8_t* file, size_t size, LineMap& map) {
  map = LineMap();
  if (size < qtz::kHeaderSize) return false;
  const uint32_t bodyOffset = qtz::ReadU32(file);
  // The first header word is the body offset; it must leave room in the gap for the magic and the
  // count word, and it must not point past the file.
  if (bodyOffset > size || bodyOffset < qtz::kHeaderSize + sizeof kMagic + 4) return false;
  Reader in{file + qtz::kHeaderSize, file + bodyOffset};
  if (memcmp(in.at, kMagic, sizeof kMagic) != 0) return false;
  in.at += sizeof kMagic;
  const uint32_t restSize = in.U32();
  if (restSize > (uint32_t)(in.end - in.at)) return false;
  // Reads beyond this point stop at the declared end instead of the body start.
  in.end = in.at + restSize;
  map.source = in.Text(in.U16());
  const uint32_t lineCount = in.U32();
  // The loop stops early, with in.ok still true, once fewer than 8 bytes remain for a whole entry.
  for (uint32_t i = 0; in.ok && i < lineCount && in.end - in.at >= 8; ++i) {
    const uint32_t offset = in.U32();
    map.lines.push_back({offset, in.U32()});
  }
  const uint32_t nameCount = in.U32();
  for (uint32_t i = 0; in.ok && i < nameCount && in.at < in.end; ++i) {
    const uint32_t offset = in.U32();
    const NameKind kind = (NameKind)in.U8();
    std::string name = in.Text(in.U8());
    // A name whose text runs past the end is dropped and makes the result false.
    if (in.ok) map.names.push_back({offset, kind, std::move(name)});
  }
  return in.ok;
}

}  // namespace qts
