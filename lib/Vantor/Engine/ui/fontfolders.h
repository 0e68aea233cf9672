#pragma once

#include <filesystem>
#include <vector>

namespace Vantor {

// Where the system keeps the user's and the machine's fonts, most personal first: the XDG data
// folders on Linux, the per-user and the Windows font folders on Windows (fontfolders_posix.cpp,
// fontfolders_win32.cpp). Read anew at every call, so a changed environment counts.
class FontFolders final {
 public:
  FontFolders() = delete;

  static std::vector<std::filesystem::path> system();
};

}  // namespace Vantor
