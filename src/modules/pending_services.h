// Services whose subsystem is not built into the core yet. Each answers with the failure
// value the module header documents and removes exactly its arguments; a subsystem that
// arrives replaces its entries here with the real ones.
#pragma once
#include "klcx_module.h"

namespace core {

extern "C" uint32_t __stdcall MenuAdd(uint32_t position, const char* text, KlcxWord userValue,
                                      uint32_t flags);
extern "C" uint32_t __stdcall MenuUpdate(uint32_t itemId, const char* text, KlcxWord userValue,
                                         uint32_t flags);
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
extern "C" uint32_t __stdcall ScriptRunNow(const void* program);
extern "C" uint32_t __stdcall ScriptStart(const void* program);
extern "C" uint32_t __stdcall ScriptStop(const void* program);

}  // namespace core
