// A key pressed on a window as the pilot's keyboard would: the modifiers held in the keyboard
// state for the key-down and key-up, then released.
#pragma once
#include <windows.h>

// F10 goes as a system key, as Windows delivers it.
void SendKeyPress(HWND window, UINT key, bool shift, bool ctrl);

// Calls the window's current procedure (a subclass included) at once, as Windows does for a
// message sent or dispatched on the window's own thread: a fault in it is not caught on the way.
LRESULT CallMainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
