// A key pressed on a window as the pilot's keyboard would: the modifiers held in the keyboard
// state for the key-down and key-up, then released.
#pragma once
#include <windows.h>

// F10 goes as a system key, as Windows delivers it.
void SendKeyPress(HWND window, UINT key, bool shift, bool ctrl);
