// Control surface of the g3d.dll stand-in: the graphics anchor that the sound service reads.
#pragma once
#include <stdint.h>

#ifdef KLCX_HOST_STANDIN
#define G3D_CONTROL_API extern "C" __declspec(dllexport)
#else
#define G3D_CONTROL_API extern "C" __declspec(dllimport)
#endif

// Sets the anchor position (the simulator's 64-bit forms) and its distance in metres; 0 when
// the anchor does not lie inside the stand-in's own data.
G3D_CONTROL_API int G3dCtl_SetAnchor(int64_t lat, int64_t lon, int64_t alt, float distance);
