// Shell requests: opening a file or program through the shell, reporting a failure to the
// user.
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace core {

// Expanded paths of a request, terminator included.
constexpr size_t kShellPathCapacity = 260;

// Opens file through the shell; 1 when started, 0 otherwise (the user is told why).
extern "C" int32_t __stdcall ShellRequest(const char* file, const char* parameters,
                                          const char* directory, const char* folder);

}  // namespace core
