// The simulator's graphics library g3d.dll: the functions the core calls by ordinal (see
// g3d.def) and the data the core reads at fixed distances from them. The stand-in implements
// it; the core includes it.
#pragma once
#include <stdint.h>

#include "api_dll.h"

// The core finds the library already loaded, under this name (relative to the simulator's
// current folder, which is the simulator's own folder).
constexpr char kG3dModuleName[] = ".\\G3D.DLL";

enum G3dOrdinal : uint16_t {
  kG3dDrawProgramOrdinal = 3,
};

// The graphics anchor: for the supported simulator build, a WorldPosition and a 32-bit float
// (its distance from the viewpoint) lie at these byte distances from the address of export
// ordinal 3.
enum G3dAnchorOffset : uint32_t {
  kG3dAnchorPositionOffset = 0xDCF10,
  kG3dAnchorDistanceOffset = 0xDCA58,
};

// Ordinal 3: draws one program in the simulator's drawing format at a position block, in the
// frame's draw context. Its result is not used.
KLCX_HOST_API void __stdcall G3dDrawProgram(const void* program, const void* position,
                                            void* drawContext);
