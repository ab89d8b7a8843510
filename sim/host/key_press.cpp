/*
 * Holds Shift and Ctrl in the thread's keyboard state, calls the window procedure directly with a
 * key-down then a key-up, then releases both modifiers.
 */
#include "key_press.h"

namespace {
constexpr BYTE kKeyDown = 0x80;
// Repeat count 1; the key-up also has the previous-state and transition bits set.
constexpr LPARAM kKeyDownBits = 1;
constexpr LPARAM kKeyUpBits = 0xC0000001;
}  // namespace

// Reads the procedure from the window on each call, so a subclass installed later still gets the
// message.
LRESULT CallMainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcA((WNDPROC)GetWindowLongPtrA(window, GWLP_WNDPROC), window, message, wParam,
                         lParam);
}

void SendKeyPress(HWND window, UINT key, bool shift, bool ctrl) {
  BYTE state[256] = {};
  GetKeyboardState(state);
  state[VK_SHIFT] = shift ? kKeyDown : 0;
  state[VK_CONTROL] = ctrl ? kKeyDown : 0;
  SetKeyboardState(state);
  const bool system = key == VK_F10;
  CallMainWindowProc(window, system ? WM_SYSKEYDOWN : WM_KEYDOWN, key, kKeyDownBits);
  CallMainWindowProc(window, system ? WM_SYSKEYUP : WM_KEYUP, key, kKeyUpBits);
  state[VK_SHIFT] = state[VK_CONTROL] = 0;
  SetKeyboardState(state);
}
