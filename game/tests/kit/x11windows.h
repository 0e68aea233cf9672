#pragma once

// Top-level windows of other programs on the X server, found and closed by their titles. Linux only:
// included by the kit's X11 files (childprocess_posix.cpp, programwindow_posix.cpp).
#include <X11/Xlib.h>

#include <string>

namespace game_kit {

// The first top-level window of that title, 0 for none.
::Window windowTitled(Display* d, const std::string& title);

// Sends the window manager's close request to the first top-level window of that title; false when
// there is none.
bool closeWindowTitled(Display* d, const std::string& title);

}  // namespace game_kit
