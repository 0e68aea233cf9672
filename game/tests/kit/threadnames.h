#pragma once

#include <set>
#include <string>

namespace game_kit {

// The names of this process's threads as the system reports them, for the tests of the threads
// the game names (threadnames_posix.cpp reads /proc, threadnames_win32.cpp asks each thread of a
// snapshot for its description). A thread without a name counts with an empty one.
std::multiset<std::string> processThreadNames();

}  // namespace game_kit
