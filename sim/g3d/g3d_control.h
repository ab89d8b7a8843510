// Control surface of the g3d.dll stand-in: what was drawn, the terrain under it, and the
// graphics anchor that sounds can be placed at.
#pragma once
#include <stdint.h>

#ifdef KLCX_HOST_STANDIN
#define G3D_CONTROL_API extern "C" __declspec(dllexport)
#else
#define G3D_CONTROL_API extern "C" __declspec(dllimport)
#endif

struct G3dDrawCall {
  const void* program;
  const void* position;
  uintptr_t drawContext;
};

// Forgets the draws; the terrain goes back to sea level.
G3D_CONTROL_API void G3dCtl_Reset();
G3D_CONTROL_API uint32_t G3dCtl_DrawCount();
// Draw call i (0 = first since the reset); false when there is none.
G3D_CONTROL_API int G3dCtl_GetDraw(uint32_t index, G3dDrawCall* call);
// The ground elevation, in feet, that ordinal 14 reports everywhere.
G3D_CONTROL_API void G3dCtl_SetGroundFeet(double feet);
// Sets the anchor position (the simulator's 64-bit forms) and its distance in metres; 0 when
// the anchor does not lie inside the stand-in's own data.
G3D_CONTROL_API int G3dCtl_SetAnchor(int64_t lat, int64_t lon, int64_t alt, float distance);
