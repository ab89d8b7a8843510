// The About box: the core's version, then one row per loaded module.
#pragma once
#include <windows.h>

#include <stdint.h>

namespace core {

// Dialog 103 and its version list.
constexpr uint32_t kAboutDialogId = 103;
constexpr int kAboutVersionListId = 1006;
constexpr int32_t kAboutDialogResult = 2;

INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace core
