#include "pending_services.h"

namespace core {

extern "C" INT_PTR __stdcall RunModalDialog(HINSTANCE, uint32_t, DLGPROC) { return -1; }
extern "C" void __stdcall StyleDialogHeader(HWND, uint32_t, uint32_t) {}
extern "C" HBRUSH __stdcall GetDialogColors(HWND, HWND, HDC) { return nullptr; }
extern "C" int32_t __stdcall GetNetworkModule(ModuleDescriptor**) { return KLCX_FAILED; }

}  // namespace core
