// Names code addresses of a loaded DLL from the COFF symbol table that mingw leaves in the
// file (unless it was stripped), so the bench can say "SoundUpdate" instead of "KLCX_AP.dll+
// 0x1A2B". Without symbols the name is the module's and the offset.
#pragma once
#include <windows.h>

#include <stdint.h>

#include <string>
#include <vector>

class CodeNames {
 public:
  // Reads the symbols of module's file; an empty table when there are none.
  explicit CodeNames(HMODULE module);
  // The function that holds code, without its namespace or arguments ("SoundUpdate").
  std::string NameOf(const void* code) const;

 private:
  struct Symbol {
    uint32_t rva;
    std::string name;
  };
  HMODULE module_;
  std::string moduleName_;
  std::vector<Symbol> symbols_;  // by rva
};
