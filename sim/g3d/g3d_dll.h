// The simulator's graphics library g3d.dll: the functions the core calls by ordinal (see
// g3d.def) and the data it reads at fixed distances from them. The stand-in implements it;
// the core includes it.
#pragma once
#include <stdint.h>

#include "api_dll.h"

// Ordinal 3: draws a program of the simulator's drawing format at a position (the simulator's
// 24-byte position form) with the frame's draw context. Its result means nothing to callers.
KLCX_HOST_API int32_t __stdcall G3dDraw(const void* program, const void* position,
                                        uintptr_t drawContext);
// Ordinal 14: the ground elevation in feet under a position's latitude and longitude.
KLCX_HOST_API int32_t __stdcall G3dGroundElevation(const void* position, double* feet, uint32_t,
                                                   uint32_t, uint32_t);

// The sound service finds the library already loaded, under this name (relative to the
// simulator's current folder, which is the simulator's own folder), and ordinal 3 in it.
constexpr char kG3dModuleName[] = ".\\G3D.DLL";
constexpr uint16_t kG3dDrawOrdinal = 3;

// The graphics anchor: for the supported simulator build, a position (24 bytes) and a 32-bit
// float, its distance in metres, lie at these byte distances from the code of ordinal 3.
enum G3dAnchorOffset : uint32_t {
  kG3dAnchorPositionOffset = 0xDCF10,
  kG3dAnchorDistanceOffset = 0xDCA58,
};
