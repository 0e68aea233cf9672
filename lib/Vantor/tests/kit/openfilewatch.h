#pragma once

#include <cstddef>
#include <string>

namespace vantor_kit {

// Tells whether the code run since it was made left a file open, for the tests that check a reader
// closes what it opened. On Linux any file descriptor beyond those at the start counts, and one on
// the file (openfilewatch_posix.cpp); on Windows a handle still open on the file
// (openfilewatch_win32.cpp): the process's handle count is no measure there, Wine reports none.
class OpenFileWatch {
 public:
  explicit OpenFileWatch(std::string path);  // UTF-8

  bool leftOpen() const;

 private:
  std::string path;
  size_t descriptorsBefore = 0;
};

}  // namespace vantor_kit
