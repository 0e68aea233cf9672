#pragma once

#include <string>
#include <string_view>

namespace game_kit {

// The path the program makes in a game folder when it asks for `asked` and the folder holds the same
// names in other letter case, `onDisk`: on Linux each name takes the spelling found on disk
// (pathspelling_posix.cpp); Windows, whose file system ignores case, finds the asked spelling and
// keeps it (pathspelling_win32.cpp).
std::u16string spelledPath(std::u16string_view asked, std::u16string_view onDisk);

}  // namespace game_kit
