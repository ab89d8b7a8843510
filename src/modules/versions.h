// The two version queries of the services table.
#pragma once
#include <stdint.h>

namespace core {

extern "C" uint32_t __stdcall GetCoreVersion();
// With an address: stores simBuild there and returns simVersion. With null: the high halves
// of both, (simVersion & 0xFFFF0000) | (simBuild >> 16).
extern "C" uint32_t __stdcall GetSimVersion(uint32_t* build);

}  // namespace core
