#include "pending_services.h"

namespace core {

extern "C" uint32_t __stdcall MenuAdd(uint32_t, const char*, KlcxWord, uint32_t) { return 0; }
extern "C" uint32_t __stdcall MenuUpdate(uint32_t, const char*, KlcxWord, uint32_t) { return 0; }
extern "C" SoundHandle __stdcall SoundLoad(const char*, int32_t, int32_t, uint32_t) {
  return nullptr;
}
extern "C" SoundHandle __stdcall SoundLoadAt(const char*, int32_t, int32_t, int32_t, int32_t,
                                             int32_t, uint32_t) {
  return nullptr;
}
extern "C" void __stdcall SoundUnload(SoundHandle) {}
extern "C" int32_t __stdcall SoundPlay(SoundHandle, int32_t) { return KLCX_UNKNOWN_SOUND; }
extern "C" void __stdcall SoundStop(SoundHandle) {}
extern "C" int32_t __stdcall SoundPlaceAtAnchor(SoundHandle) { return KLCX_UNKNOWN_SOUND; }
extern "C" int32_t __stdcall SoundSetDistance(SoundHandle, uint32_t, uint32_t, int32_t) {
  return KLCX_UNKNOWN_SOUND;
}
extern "C" uint32_t __stdcall ScriptRunNow(const void*) { return 0; }
extern "C" uint32_t __stdcall ScriptStart(const void*) { return 0; }
extern "C" uint32_t __stdcall ScriptStop(const void*) { return 0; }

}  // namespace core
