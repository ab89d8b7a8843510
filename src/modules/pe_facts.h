// What a DLL's file says about itself in its PE headers: the machine it was built for and the
// DLLs it imports. Told to an author whose module did not load. Plain C++ without a Windows
// header, so that it can be fuzzed natively.
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace core {

constexpr uint16_t kPeMachineI386 = 0x014C;
constexpr uint16_t kPeMachineAmd64 = 0x8664;
// Far more than a module imports; further names are not kept.
constexpr uint32_t kPeMaxImports = 16;
constexpr size_t kPeImportNameCapacity = 64;

struct PeFacts {
  uint16_t machine;
  uint32_t importCount;  // names kept in imports, at most kPeMaxImports
  char imports[kPeMaxImports][kPeImportNameCapacity];
};

// False when the bytes are no PE image; otherwise the machine and the imported DLLs' names
// (each NUL-terminated, cut to fit). Every read is bounded by size.
bool ReadPeFacts(const uint8_t* file, size_t size, PeFacts& facts);

// "32-bit (i686)", "64-bit (x86_64)", or null for another machine.
const char* PeMachineName(uint16_t machine);

}  // namespace core
