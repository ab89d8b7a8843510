// The simulator's graphics library g3d.dll: the functions the core calls by ordinal (see
// g3d.def). The stand-in implements it; the core includes it.
#pragma once
#include <stdint.h>

#include "api_dll.h"

// Ordinal 3: draws a program of the simulator's drawing format at a position (the simulator's
// 24-byte position form) with the frame's draw context. Its result means nothing to callers.
KLCX_HOST_API int32_t __stdcall G3dDraw(const void* program, const void* position,
                                        uintptr_t drawContext);
// Ordinal 14: the ground elevation in feet under a position's latitude and longitude.
KLCX_HOST_API int32_t __stdcall G3dGroundElevation(const void* position, double* feet,
                                                   uint32_t, uint32_t, uint32_t);
