// The configuration store (ordinals 49-60): INI text files on disk. The file named F is
// stored as F followed by ".CFG".
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>
#include <string>

#include "api_dll.h"
#include "sim_control.h"

namespace {

// What the system's profile calls take: a string of more characters fails their conversion
// (a counted string of at most 65534 bytes). The store refuses it, as they do.
constexpr size_t kProfileStringMax = 32766;

// Returns true when any non-null text is longer than kProfileStringMax. strnlen stops at
// kProfileStringMax + 1, so an over-long text is never scanned past that point. Null entries are
// skipped, not refused.
bool Refused(std::initializer_list<const char*> texts) {
  for (const char* text : texts)
    if (text && strnlen(text, kProfileStringMax + 1) > kProfileStringMax) return true;
  return false;
}

// Default that no stored value equals, to tell a missing key from an empty one.
constexpr char kMissing[] = "\x01missing\x01";
// Values read through ReadRaw are cut to 4095 characters plus the terminator.
constexpr size_t kValueCapacity = 4096;

// Counts calls whose flags differ from kConfigFlags. Such calls still go ahead with the same file
// name.
uint32_t badFlags = 0;
// Counts every ApiConfigWriteInt call, including refused and failed ones, since the increment
// comes before any check.
uint32_t intWrites = 0;

// For example, file "game" gives "game.CFG" whatever the flags; flags other than 36 only bump
// badFlags.
std::string FileName(const char* file, uint32_t flags) {
  if (flags != kConfigFlags) ++badFlags;
  return std::string(file) + ".CFG";
}

// Reads with kMissing as the default, so the result equals it only when the key is absent. A
// stored empty value still returns true with value "".
bool ReadRaw(const char* section, const char* key, const char* file, uint32_t flags,
             char (&value)[kValueCapacity]) {
  if (Refused({section, key, file})) return false;
  GetPrivateProfileStringA(section, key, kMissing, value, sizeof value,
                           FileName(file, flags).c_str());
  return strcmp(value, kMissing) != 0;
}

}  // namespace

// Base 0 makes "0x10" read as 16, "010" as 8 and "12" as 12. A stored text with no digits yields 0
// and still succeeds. On -1, *value is left untouched.
extern "C" int32_t __stdcall ApiConfigReadInt(const char* section, const char* key, int32_t* value,
                                              const char* file, uint32_t flags) {
  char text[kValueCapacity];
  if (!ReadRaw(section, key, file, flags, text)) return -1;
  *value = (int32_t)strtol(text, nullptr, 0);
  return 0;
}

extern "C" int32_t __stdcall ApiConfigWriteInt(const char* section, const char* key, int32_t value,
                                               const char* file, uint32_t flags) {
  char text[16];
  ++intWrites;
  // The longest result, for INT_MIN, is 11 characters, which fits in 16 bytes with its terminator.
  snprintf(text, sizeof text, "%d", (int)value);
  if (Refused({section, key, file})) return -1;
  return WritePrivateProfileStringA(section, key, text, FileName(file, flags).c_str()) ? 0 : -1;
}

// Capacity 0 fails before reading. Otherwise at most capacity - 1 characters are copied and
// terminated: capacity 4 and stored "abcdef" give "abc", and the call still returns 0.
extern "C" int32_t __stdcall ApiConfigReadString(const char* section, const char* key, char* buffer,
                                                 uint32_t capacity, const char* file,
                                                 uint32_t flags) {
  char text[kValueCapacity];
  if (capacity == 0 || !ReadRaw(section, key, file, flags, text)) return -1;
  const size_t length = strnlen(text, capacity - 1);
  memcpy(buffer, text, length);
  buffer[length] = '\0';
  return 0;
}

extern "C" int32_t __stdcall ApiConfigWriteString(const char* section, const char* key,
                                                  const char* value, const char* file,
                                                  uint32_t flags) {
  if (Refused({section, key, value, file})) return -1;
  return WritePrivateProfileStringA(section, key, value, FileName(file, flags).c_str()) ? 0 : -1;
}

extern "C" int32_t __stdcall ApiConfigRemoveSection(const char* section, const char* file,
                                                    uint32_t flags) {
  if (Refused({section, file})) return -1;
  // A null key and value make the profile call delete the whole section.
  return WritePrivateProfileStringA(section, nullptr, nullptr, FileName(file, flags).c_str()) ? 0
                                                                                              : -1;
}

SIM_CONTROL_API uint32_t SimCtl_BadConfigFlags() { return badFlags; }

void ResetConfigStore() {
  badFlags = 0;
  intWrites = 0;
}

SIM_CONTROL_API uint32_t SimCtl_ConfigIntWrites() { return intWrites; }
