#pragma once

#include <string>
#include <string_view>
#include <vector>

// The library folders listed in Steam's steamapps/libraryfolders.vdf. The file belongs to the user's
// Steam client, so it is read leniently: every line of the form "path" "<folder>" gives a folder,
// every other line is passed over, and only the first kMaxFolders are taken.
class SteamLibraries final {
 public:
  SteamLibraries() = delete;

  static constexpr size_t kMaxFolders = 64;
  // A larger file is not a library list; it is not read.
  static constexpr size_t kMaxFileSize = 1 << 20;

  static std::vector<std::string> parse(std::string_view text);
  // The folders of the file at the path; none when it cannot be read.
  static std::vector<std::string> read(const std::string& path);
};
