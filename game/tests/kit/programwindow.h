#pragma once

#include <vantor_kit/windowreadback.h>

#include <optional>
#include <string>

// The top-level window of another program (one a test started), seen and played as a player sees
// and plays it: its pixels as the X server shows them, and keys held down and let go apart. Linux
// only (programwindow_posix.cpp), as typeIntoWindow is.
namespace game_kit {

// Whether a top-level window of that title is there.
bool windowShown(const std::string& title);

// Presses (`down`) or releases the key of that X name ("Up", "Control_L", "Return") on the first
// top-level window titled `title`, giving it the input focus first. Between a press and its
// release the key is held, as long as the caller waits. False when there is no such window or no
// such key.
bool keyInWindow(const std::string& title, const std::string& key, bool down);

// Sends the window manager's close request to the first top-level window titled `title`; false
// when there is none.
bool closeWindow(const std::string& title);

// The client area of the first top-level window titled `title`, or nothing when there is none or
// it is not shown.
std::optional<vantor_kit::WindowPixels> pictureOfWindow(const std::string& title);

}  // namespace game_kit
