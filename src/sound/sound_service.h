// The sound service: WAV sounds in DirectSound buffers, handed to modules as SoundHandles
// (services table slots 12-18), with volumes that follow the distance from the viewpoint.
#pragma once
#include <stdint.h>

#include "klcx_module.h"

namespace core {

extern "C" SoundHandle __stdcall SoundLoad(const char* name, int32_t range, int32_t level,
                                           uint32_t flags);
extern "C" SoundHandle __stdcall SoundLoadAt(const char* name, int32_t latHigh, int32_t lonHigh,
                                             int32_t altHigh, int32_t range, int32_t level,
                                             uint32_t flags);
extern "C" void __stdcall SoundUnload(SoundHandle sound);
extern "C" int32_t __stdcall SoundPlay(SoundHandle sound, int32_t repeat);
extern "C" void __stdcall SoundStop(SoundHandle sound);
extern "C" int32_t __stdcall SoundPlaceAtAnchor(SoundHandle sound);
extern "C" int32_t __stdcall SoundSetDistance(SoundHandle sound, uint32_t range2, uint32_t dist2,
                                              int32_t level);

// Creates the device on the main window and finds the graphics anchor: 0 or -1. A load runs
// it again while there is no device.
int32_t SoundServiceStart();
// Unloads every sound, last loaded first, and releases the device.
void SoundServiceStop();
// Deinit's step: SoundServiceStop, then the service as it was before its first start (a
// device that could not be made is tried again, the anchor is looked up again).
void SoundServiceShutdown();

// DirectSound volume for a squared distance within a squared range (0: 250 metres).
int32_t SoundVolume(uint32_t range2, uint32_t dist2, int32_t level);

}  // namespace core
