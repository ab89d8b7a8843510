// The core's message window: the hidden window that programs on this machine talk to the
// core through, and that the network module attaches to.
#pragma once
#include <windows.h>

#include <stdint.h>

namespace core {

// The message window, or null.
HWND CoreWindow();
LRESULT CALLBACK CoreWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Creates the message window (and registers the messages); 0, or -1 on failure.
int32_t CreateCoreWindow();
// Destroys the message window and posts BYE with its former handle to every client.
void DestroyCoreWindow();

}  // namespace core
