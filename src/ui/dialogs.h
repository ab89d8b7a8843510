// Dialogs of the core and of modules: the simulator's dialog mode while any is open, the
// common header band (picture, bold title, subtitle on dark blue) and the light body.
#pragma once
#include <windows.h>

#include <stdint.h>

#include "core_resource_ids.h"
#include "klcx_module.h"
#include "klcx_resources.h"

namespace core {

// The header band's control ids (KLCX_HEADER_*_ID) and StyleDialogHeader's flags are the sdk's.
constexpr int kHeaderBandHeight = 52;
constexpr int kHeaderPictureWidth = 42;
constexpr int kHeaderBitmapId = KLCX_CORE_HEADER_BITMAP;
constexpr COLORREF kDialogDarkColor = RGB(22, 53, 132);
constexpr COLORREF kDialogLightColor = RGB(231, 239, 248);

extern "C" INT_PTR __stdcall RunModalDialog(HINSTANCE instance, uint32_t dialogId,
                                            DLGPROC procedure);
extern "C" void __stdcall StyleDialogHeader(HWND dialog, uint32_t unused, uint32_t flags);
extern "C" HBRUSH __stdcall GetDialogColors(HWND dialog, HWND control, HDC deviceContext);
// The procedure of dialogs that need no code of their own: buttons 1-4, 6 and 7 end them.
INT_PTR CALLBACK DefaultDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Deletes the header font, bitmap and brushes.
void ReleaseDialogObjects();

}  // namespace core
