// Services whose subsystem is not built into the core yet. Each answers with the failure
// value the module header documents and removes exactly its arguments; a subsystem that
// arrives replaces its entries here with the real ones.
#pragma once
#include "klcx_module.h"

namespace core {

extern "C" INT_PTR __stdcall RunModalDialog(HINSTANCE instance, uint32_t dialogId,
                                            DLGPROC procedure);
extern "C" void __stdcall StyleDialogHeader(HWND dialog, uint32_t unused, uint32_t flags);
extern "C" HBRUSH __stdcall GetDialogColors(HWND dialog, HWND control, HDC deviceContext);
extern "C" int32_t __stdcall GetNetworkModule(ModuleDescriptor** descriptor);

}  // namespace core
