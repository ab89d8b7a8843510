// The image checker shared by qtzcheck and qtzasm --check: reads a whole .QTZ file and lists
// what would go wrong when the core loads, starts and runs it. Plain C++, no Windows header.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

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
};

// Every finding of the file's bytes, header ones first, then by body offset. Follows every
// program that the header, the menu table and the jump, CALL and START targets name.
std::vector<Finding> CheckImage(const uint8_t* file, size_t size);

// "file: 0040: error: message" (body offsets in hex, as qtzdump's labels name them) or
// "file: header+08: error: message".
std::string FormatFinding(const std::string& file, const Finding& finding);

// Prints the findings to out and answers whether none of them is an error.
bool ReportFindings(const std::string& file, const std::vector<Finding>& findings, FILE* out);

}  // namespace qtzcheck
