#pragma once

#include <string>

namespace SavesKit {

// How the system's shell starts a Python 3 interpreter: the system's own on Linux
// (pythoncommand_posix.cpp), the one on the PATH on Windows (pythoncommand_win32.cpp).
std::string pythonCommand();

}  // namespace SavesKit
