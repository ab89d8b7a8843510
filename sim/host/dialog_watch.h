// simhost's stand-in for a pilot closing dialogs: once a dialog of the host's thread has been
// open for a while, its texts and list rows are printed and it is closed as Escape would.
#pragma once
#include <windows.h>

// Checks the host's dialogs; call it from a timer. closeAfterMs: how long a dialog stays up.
void WatchDialogs(DWORD closeAfterMs);
