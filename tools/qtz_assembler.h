// The assembler behind qtzasm: the text form of a script image (docs/qtz-format.md) to the
// bytes of a .QTZ file. Plain C++ with no Windows header, so that it can be fuzzed natively.
#pragma once
#include <stdint.h>

#include <istream>
#include <string>
#include <utility>
#include <vector>

// Where the source put the image's parts, so that a finding about the image can name its line.
struct QtzSourceLines {
  std::vector<std::pair<uint32_t, int>> units;  // (body offset, line) of each unit, by offset
  int headerWords[7] = {};                      // by header word index (file offset / 4)
  // The line of the unit that holds a body offset, or of the header word at a file offset;
  // 0 when the source has none.
  int Line(bool inHeader, uint32_t offset) const;
};

// Assembles source, named file in messages, into image. False for bad source, with error set
// to "file:line: expected ...".
// With lines, also where each part of the image came from.
bool AssembleQtz(const std::string& file, std::istream& source, std::string& image,
                 std::string& error, QtzSourceLines* lines = nullptr);
