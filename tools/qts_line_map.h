// The line map qtzc writes into the bytes between an image's header and its body, which the
// core never reads or loads: the source file's name, the source line of every instruction and
// the names of variables and programs. qtzdump, qtzcheck, simhost's trace and qtzline read it.
//
//   "QTSMAP1\0", u32 byte count of the rest, u16 name length, name,
//   u32 line count, (u32 body offset, u32 line) per instruction in body order,
//   u32 name count, (u32 body offset, u8 kind, u8 length, name) per name.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace qts {

enum class NameKind : uint8_t { kVariable = 0, kProgram = 1, kText = 2, kModule = 3 };

struct MapName {
  uint32_t offset;
  NameKind kind;
  std::string name;
};

struct LineMap {
  std::string source;
  std::vector<std::pair<uint32_t, uint32_t>> lines;
  std::vector<MapName> names;

  // The source line of the instruction at a body offset (or of the one before it), 0 if none.
  uint32_t LineAt(uint32_t offset) const;
  // The name of a program or variable at a body offset, empty if none.
  std::string NameAt(uint32_t offset) const;
};

std::string WriteLineMap(const LineMap& map);
// Reads the map from a whole image file; false when the gap holds none (or a damaged one).
bool ReadLineMap(const uint8_t* file, size_t size, LineMap& map);

}  // namespace qts
