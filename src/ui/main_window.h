// The core's subclass of the simulator's main window: function keys for the interface window
// on screen, the cycle key, key listeners, and the simulator losing the foreground.
#pragma once
#include <windows.h>

#include <stdint.h>

namespace core {

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Bit 0 Shift, bit 1 Ctrl, as the keyboard state says now.
uint32_t ModifierWord();

// The last start-up step: puts MainWindowProc in front of the window's own procedure.
bool InstallMainWindowProc();
// Puts the saved procedure back, unless another component subclassed the window after the
// core: then the chain stays as it is.
void RemoveMainWindowProc();
// After RemoveMainWindowProc: MainWindowProc stays in another component's chain, so the
// simulator can still call it.
bool MainWindowProcLeftInChain();

}  // namespace core
