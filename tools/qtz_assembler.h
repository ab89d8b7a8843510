// The assembler behind qtzasm: the text form of a script image (docs/qtz-format.md) to the
// bytes of a .QTZ file. Plain C++ with no Windows header, so that it can be fuzzed natively.
#pragma once
#include <istream>
#include <string>

// Assembles source, named file in messages, into image. False for bad source, with error set
// to "file:line: expected ...".
bool AssembleQtz(const std::string& file, std::istream& source, std::string& image,
                 std::string& error);
