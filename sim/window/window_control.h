// Control surface of the window.dll stand-in: what the text windows show, for tests, and the
// overlay simhost paints on its main window.
#pragma once
#include <windows.h>

#include <stdint.h>

#include "window_dll.h"

#ifdef KLCX_HOST_STANDIN
#define WINDOW_CONTROL_API extern "C" __declspec(dllexport)
#else
#define WINDOW_CONTROL_API extern "C" __declspec(dllimport)
#endif

// Destroys every window.
WINDOW_CONTROL_API void WindowCtl_Reset();
WINDOW_CONTROL_API uint32_t WindowCtl_Count();
// Window i in creation order, or null.
WINDOW_CONTROL_API SimTextWindow* WindowCtl_Get(uint32_t index);
// Whether the window is on screen (shown, and some part still within its display time).
WINDOW_CONTROL_API int WindowCtl_OnScreen(SimTextWindow* window);
// The text of a part; for part 8 line `line` (0 first). "" when there is none or it expired.
WINDOW_CONTROL_API const char* WindowCtl_PartText(SimTextWindow* window, uint32_t part,
                                                  uint32_t line);
WINDOW_CONTROL_API uint32_t WindowCtl_LineCount(SimTextWindow* window);
// The creation values a window was made with.
WINDOW_CONTROL_API uintptr_t WindowCtl_CreationValue(SimTextWindow* window, int which);
// Stops the windows' clock (display times run out only through WindowCtl_ExpireAll) or lets
// it run again. WindowCtl_Reset lets it run.
WINDOW_CONTROL_API void WindowCtl_StopClock(int stop);
// Makes every display time run out, as if that much time had passed.
WINDOW_CONTROL_API void WindowCtl_ExpireAll();
// The table of operations every text window points to (kTextWindowOperationCount entries,
// unused ones null): the bench points its entries at timing thunks.
WINDOW_CONTROL_API void** WindowCtl_Operations();
// Paints the windows on screen into the client rectangle of the simulator's main window.
WINDOW_CONTROL_API void WindowCtl_Paint(HDC dc, const RECT* client);
// Answers WM_PAINT for the simulator's main window: its text windows over the view.
WINDOW_CONTROL_API void WindowCtl_PaintWindow(HWND window);
