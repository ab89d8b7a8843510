#pragma once

#include <windows.h>

#include <string_view>

namespace layerswitch {

// Creates the hidden main window with its boxes set from the scenery files of the program
// folder. Returns null when the window cannot be made.
HWND CreateMainWindow(HINSTANCE instance, std::string_view programFolder);

}  // namespace layerswitch
