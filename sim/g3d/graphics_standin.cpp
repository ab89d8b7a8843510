// The graphics library stand-in. The core reads the anchor at fixed distances from the code
// of ordinal 3, so that function and a block large enough to hold the anchor share one
// section, in this order: the linker sorts ".g3d$a" before ".g3d$b".
#include <string.h>

#include "g3d_control.h"
#include "g3d_dll.h"

namespace {

constexpr uint32_t kWorldPositionSize = 24;
// Room for the code of ordinal 3 in front of the anchor fields.
constexpr uint32_t kCodeAllowance = 0x1000;

__attribute__((section(".g3d$b"))) uint8_t anchorBlock[kG3dAnchorPositionOffset +
                                                       kWorldPositionSize + kCodeAllowance] = {};

// The address at an anchor offset, or null when it falls outside anchorBlock.
uint8_t* AnchorField(uint32_t offset, uint32_t size) {
  uint8_t* field = (uint8_t*)&G3dDrawProgram + offset;
  if (field < anchorBlock || field + size > anchorBlock + sizeof anchorBlock) return nullptr;
  return field;
}

}  // namespace

extern "C" __attribute__((section(".g3d$a"), noinline)) void __stdcall G3dDrawProgram(
    const void*, const void*, void*) {}

G3D_CONTROL_API int G3dCtl_SetAnchor(int64_t lat, int64_t lon, int64_t alt, float distance) {
  uint8_t* position = AnchorField(kG3dAnchorPositionOffset, kWorldPositionSize);
  uint8_t* range = AnchorField(kG3dAnchorDistanceOffset, sizeof distance);
  if (!position || !range) return 0;
  const int64_t words[] = {lat, lon, alt};
  memcpy(position, words, sizeof words);
  memcpy(range, &distance, sizeof distance);
  return 1;
}
