// The "$" rule for paths: a leading "$" stands for a folder given with the call.
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace core {

// Service form: the caller provides a destination large enough. Always returns 0.
extern "C" int32_t __stdcall ExpandPath(const char* source, char* destination, const char* folder);

// Bounded form for the core's own fixed buffers: false (destination empty) when the result
// does not fit capacity bytes, terminator included.
bool ExpandPathInto(const char* source, const char* folder, char* destination, size_t capacity);

// Joins parts into destination; false (destination empty) when they do not fit.
bool JoinInto(char* destination, size_t capacity, const char* first, const char* second);

}  // namespace core
