/*
 * Implements the leading "$" rule in two forms: an unbounded service form, and a bounded form
 * built on JoinInto, which checks both lengths before copying anything.
 */
#include "path_expand.h"

#include <string.h>

namespace core {

extern "C" int32_t __stdcall ExpandPath(const char* source, char* destination, const char* folder) {
  destination[0] = '\0';
  if (source[0] == '$') {
    if (folder) strcpy(destination, folder);
    ++source;
  }
  strcat(destination, source);
  return 0;
}

bool JoinInto(char* destination, size_t capacity, const char* first, const char* second) {
  const size_t firstLength = strlen(first);
  const size_t secondLength = strlen(second);
  // The terminator needs a byte: lengths 3 and 6 fit capacity 10, but 3 and 7 do not.
  if (capacity == 0 || firstLength + secondLength >= capacity) {
    if (capacity) destination[0] = '\0';
    return false;
  }
  // memmove allows first to overlap destination; second is copied with its terminator.
  memmove(destination, first, firstLength);
  memcpy(destination + firstLength, second, secondLength + 1);
  return true;
}

bool ExpandPathInto(const char* source, const char* folder, char* destination, size_t capacity) {
  if (source[0] == '$') return JoinInto(destination, capacity, folder ? folder : "", source + 1);
  return JoinInto(destination, capacity, "", source);
}

}  // namespace core
