/*
 * Reports the core's build version, and the simulator's version and build either apart or packed
 * into one word.
 */
#include "versions.h"

#include "core_values.h"
#include "klcx_module.h"

namespace core {

extern "C" uint32_t __stdcall GetCoreVersion() { return KLCX_CORE_VERSION; }

extern "C" uint32_t __stdcall GetSimVersion(uint32_t* build) {
  if (build) {
    *build = simBuild;
    return simVersion;
  }
  return (simVersion & 0xFFFF0000u) | (simBuild >> 16);
}

}  // namespace core
