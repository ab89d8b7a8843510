/*
 * Gives names to code addresses in a loaded DLL by reading the DLL's file from disk and walking
 * the COFF symbol table in it. Each function symbol is kept as its address relative to the module,
 * with a short demangled name, and the list is sorted by that address. NameOf then takes the
 * nearest symbol at or below an address. When the file cannot be read or has no symbol table,
 * every address is named by the module and its offset instead.
 */
#include "code_names.h"

#include <cxxabi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

// A COFF symbol record in the file: 18 bytes, packed.
#pragma pack(push, 1)
struct CoffSymbol {
  // A name of up to eight bytes is stored in place and need not end in a NUL; a longer name has
  // zero in its first four bytes and an offset into the string table.
  union {
    char shortName[8];
    struct {
      uint32_t zeroes;
      uint32_t offset;  // into the string table behind the symbols
    } longName;
  } name;
  uint32_t value;
  int16_t section;  // 1-based; 0 and below are not in a section
  uint16_t type;
  uint8_t storageClass;
  uint8_t auxiliaryCount;
};
#pragma pack(pop)
static_assert(sizeof(CoffSymbol) == 18, "COFF symbols are 18 bytes");

constexpr uint16_t kFunctionType = 0x20;

// "core::SoundUpdate(unsigned int, unsigned int)" -> "SoundUpdate".
std::string ShortName(const std::string& mangled) {
  int status = 0;
  char* plain = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
  std::string name = status == 0 && plain ? plain : mangled;
  free(plain);
  const size_t arguments = name.find('(');
  if (arguments != std::string::npos) name.erase(arguments);
  const size_t scope = name.rfind("::");
  // Only the last scope is dropped, unless the name holds an anonymous namespace: "a::(anonymous
  // namespace)::B::f" becomes "B::f".
  if (scope != std::string::npos && name.find("(anonymous namespace)") == std::string::npos)
    name.erase(0, scope + 2);
  const size_t anonymous = name.rfind("(anonymous namespace)::");
  if (anonymous != std::string::npos) name.erase(0, anonymous + strlen("(anonymous namespace)::"));
  return name;
}

}  // namespace

CodeNames::CodeNames(HMODULE module) : module_(module) {
  char path[MAX_PATH] = "";
  GetModuleFileNameA(module, path, sizeof path);
  const char* slash = strrchr(path, '\\');
  moduleName_ = slash ? slash + 1 : path;
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.size() < sizeof(IMAGE_DOS_HEADER)) return;
  const auto* dos = (const IMAGE_DOS_HEADER*)bytes.data();
  if ((size_t)dos->e_lfanew + sizeof(IMAGE_NT_HEADERS) > bytes.size()) return;
  const auto* nt = (const IMAGE_NT_HEADERS*)(bytes.data() + dos->e_lfanew);
  const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
  const uint16_t sectionCount = nt->FileHeader.NumberOfSections;
  const uint64_t table = nt->FileHeader.PointerToSymbolTable;
  const uint64_t count = nt->FileHeader.NumberOfSymbols;
  // The string table follows the fixed-size records; for example, 100 symbols at offset 0x4000 put
  // the strings at 0x4000 + 1800.
  const uint64_t strings = table + count * sizeof(CoffSymbol);
  if (!table || strings > bytes.size()) return;
  for (uint64_t i = 0; i < count; ++i) {
    CoffSymbol symbol;
    memcpy(&symbol, bytes.data() + table + i * sizeof symbol, sizeof symbol);
    const uint64_t next = i + symbol.auxiliaryCount;
    if (symbol.type == kFunctionType && symbol.section > 0 && symbol.section <= sectionCount) {
      std::string name;
      if (symbol.name.longName.zeroes == 0) {
        const uint64_t at = strings + symbol.name.longName.offset;
        // bytes.c_str() ends in a NUL, so a string at the very end of the file stops there.
        if (at < bytes.size()) name = bytes.c_str() + at;
      } else {
        name.assign(symbol.name.shortName, strnlen(symbol.name.shortName, 8));
      }
      symbols_.push_back(
          {sections[symbol.section - 1].VirtualAddress + symbol.value, ShortName(name)});
    }
    // Skips the symbol's auxiliary records; the loop's ++i then reaches the next real symbol.
    i = next;
  }
  std::sort(symbols_.begin(), symbols_.end(),
            [](const Symbol& a, const Symbol& b) { return a.rva < b.rva; });
}

std::string CodeNames::NameOf(const void* code) const {
  const uintptr_t rva = (uintptr_t)code - (uintptr_t)module_;
  auto after = std::upper_bound(symbols_.begin(), symbols_.end(), rva,
                                [](uintptr_t value, const Symbol& s) { return value < s.rva; });
  // An address past the last function still gets that function's name; an address before the first
  // symbol, or any address when there are no symbols, falls through to "module+0xOFFSET".
  if (after != symbols_.begin()) return std::prev(after)->name;
  char text[64];
  snprintf(text, sizeof text, "+0x%llX", (unsigned long long)rva);
  return moduleName_ + text;
}
