// Why a module did not load, in words an author can act on: the system's message and, for the
// usual causes, what to do (a DLL of the other architecture, a DLL it needs that is missing, a
// 64-bit image placed above 4 GB). The loader calls these after its own failure line.
#pragma once
#include <stdint.h>

namespace core {

// Logs the system's text for error (LoadLibrary's last error for path) and what to do.
void LogModuleLoadFailure(const char* path, uint32_t error);

// Logs that the module at base lies above 4 GB, where a 32-bit record word cannot name it,
// and how to link it low.
void LogModuleAboveRecordRange(const char* path, const void* base);

// The last failed load's cause in a few words, for the script trace; "" when it had none or
// a load began since.
const char* LastModuleLoadFailure();
void ForgetModuleLoadFailure();

// An address with every hex digit a pointer has: 8 in the 32-bit build, 16 in the 64-bit one.
struct AddressText {
  char text[sizeof(void*) * 2 + 1];
};
AddressText FullAddress(const void* address);

}  // namespace core
