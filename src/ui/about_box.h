// The About box: the core's version, then one row per loaded module.
#pragma once
#include <windows.h>

#include <stdint.h>

#include "core_resource_ids.h"

namespace core {

// The About dialog and its version list.
constexpr uint32_t kAboutDialogId = KLCX_CORE_ABOUT_DIALOG;
constexpr int kAboutVersionListId = KLCX_CORE_ABOUT_VERSION_LIST;
constexpr int32_t kAboutDialogResult = 2;

INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace core
