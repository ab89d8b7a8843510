// simhost --screenshot: a PNG of the main window as it is on screen, frame, menu bar and the
// text windows' overlay included, widened to every other visible window of the process (a
// dialog or a box over it, even where it reaches past the main window's edges).
#pragma once
#include <windows.h>

#include <string>

// Writes the picture to path; false with error set when the screen or the file fails.
bool WriteWindowPicture(HWND window, const std::string& path, SIZE& size, std::string& error);
