// String helpers of the simulator (ordinals 159, 160, 162).
#include <string.h>

#include "api_dll.h"

extern "C" uint32_t __stdcall ApiStrLen(const char* text) { return (uint32_t)strlen(text); }

extern "C" int32_t __stdcall ApiStrCompare(const char* a, const char* b) { return strcmp(a, b); }

// Compares ignoring case through lstrcmpiA, whose order follows the user's locale rather than byte
// values as strcmp does.
extern "C" int32_t __stdcall ApiStrCompareNoCase(const char* a, const char* b) {
  return lstrcmpiA(a, b);
}
