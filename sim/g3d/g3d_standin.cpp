// g3d.dll stand-in: records every draw and reports a flat terrain.
#include <vector>

#include "g3d_control.h"
#include "g3d_dll.h"

namespace {

std::vector<G3dDrawCall> draws;
double groundFeet = 0.0;

}  // namespace

extern "C" int32_t __stdcall G3dDraw(const void* program, const void* position,
                                     uintptr_t drawContext) {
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
