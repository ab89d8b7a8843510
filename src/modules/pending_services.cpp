#include "pending_services.h"

namespace core {

extern "C" INT_PTR __stdcall RunModalDialog(HINSTANCE, uint32_t, DLGPROC) { return -1; }
extern "C" void __stdcall StyleDialogHeader(HWND, uint32_t, uint32_t) {}
extern "C" HBRUSH __stdcall GetDialogColors(HWND, HWND, HDC) { return nullptr; }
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
extern "C" int32_t __stdcall GetNetworkModule(ModuleDescriptor**) { return KLCX_FAILED; }

}  // namespace core
