// Addresses kept in 32-bit words of script images and module records. In the 32-bit core any
// address fits; in a 64-bit build everything those words point to must lie below 4 GB, and
// storing anything else is refused rather than cut.
#pragma once
#include <stdint.h>

namespace addr32 {

constexpr uintptr_t kLimit = 0xFFFFFFFFu;

inline bool Fits(const void* address) { return (uintptr_t)address <= kLimit; }

// False, and the word unchanged, when the address does not fit.
inline bool Store(uint32_t& word, const void* address) {
  if (!Fits(address)) return false;
  word = (uint32_t)(uintptr_t)address;
  return true;
}

template <typename T>
T* Load(uint32_t word) {
  return (T*)(uintptr_t)word;
}

}  // namespace addr32
