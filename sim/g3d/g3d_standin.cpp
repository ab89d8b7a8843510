// g3d.dll stand-in: records every draw, reports a flat terrain and holds the graphics anchor.
//
// The core reads the anchor at fixed distances from the code of ordinal 3, so that function
// and a block large enough to hold the anchor share one section, in this order: the linker
// sorts ".g3d$a" before ".g3d$b".
#include <string.h>

#include <vector>

#include "g3d_control.h"
#include "g3d_dll.h"

namespace {

std::vector<G3dDrawCall> draws;
double groundFeet = 0.0;

constexpr uint32_t kPositionSize = 24;
// Room for the code of ordinal 3 in front of the anchor fields.
constexpr uint32_t kCodeAllowance = 0x1000;

__attribute__((section(".g3d$b")))
uint8_t anchorBlock[kG3dAnchorPositionOffset + kPositionSize + kCodeAllowance] = {};

// The address at an anchor offset, or null when it falls outside anchorBlock.
uint8_t* AnchorField(uint32_t offset, uint32_t size) {
  uint8_t* field = (uint8_t*)&G3dDraw + offset;
  if (field < anchorBlock || field + size > anchorBlock + sizeof anchorBlock) return nullptr;
  return field;
}

}  // namespace

extern "C" __attribute__((section(".g3d$a"), noinline))
int32_t __stdcall G3dDraw(const void* program, const void* position, uintptr_t drawContext) {
  draws.push_back({program, position, drawContext});
  return 0;
}

extern "C" int32_t __stdcall G3dGroundElevation(const void*, double* feet, uint32_t, uint32_t,
                                                uint32_t) {
  *feet = groundFeet;
  return 0;
}

G3D_CONTROL_API void G3dCtl_Reset() {
  draws.clear();
  groundFeet = 0.0;
}

G3D_CONTROL_API uint32_t G3dCtl_DrawCount() { return (uint32_t)draws.size(); }

G3D_CONTROL_API int G3dCtl_GetDraw(uint32_t index, G3dDrawCall* call) {
  if (index >= draws.size()) return 0;
  *call = draws[index];
  return 1;
}

G3D_CONTROL_API void G3dCtl_SetGroundFeet(double feet) { groundFeet = feet; }

G3D_CONTROL_API int G3dCtl_SetAnchor(int64_t lat, int64_t lon, int64_t alt, float distance) {
  uint8_t* position = AnchorField(kG3dAnchorPositionOffset, kPositionSize);
  uint8_t* range = AnchorField(kG3dAnchorDistanceOffset, sizeof distance);
  if (!position || !range) return 0;
  const int64_t words[] = {lat, lon, alt};
  memcpy(position, words, sizeof words);
  memcpy(range, &distance, sizeof distance);
  return 1;
}
