// The image checker shared by qtzcheck and qtzasm --check: reads a whole .QTZ file and lists
// what would go wrong when the core loads, starts and runs it. Plain C++, no Windows header.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

namespace qtzcheck {

enum class Severity : uint8_t { kWarning, kError };

struct Finding {
  Severity severity;
  // A header word (offset is its file offset) or a place in the body (a body offset).
  bool inHeader;
  uint32_t offset;
  std::string message;
  // The instruction at a body offset, as qtzdump prints it; empty elsewhere.
  std::string instruction = {};
};

// Every finding of the file's bytes, header ones first, then by body offset. Follows every
// program that the header, the menu table and the jump, CALL and START targets name.
std::vector<Finding> CheckImage(const uint8_t* file, size_t size);

// "file: 0040: error: message" (body offsets in hex, as qtzdump's labels name them) or
// "file: header+08: error: message".
std::string FormatFinding(const std::string& file, const Finding& finding);

// The source line a finding comes from, 0 when not known (qtzasm --check knows them).
using SourceLine = std::function<int(const Finding&)>;

// Prints the findings to out and answers whether none of them is an error. Each finding takes
// a line, then an indented line with its offset and the instruction there when there is one.
// With sourceLine, findings whose line is known read "source:line: error: message".
bool ReportFindings(const std::string& file, const std::vector<Finding>& findings, FILE* out,
                    const SourceLine& sourceLine = nullptr);

}  // namespace qtzcheck
