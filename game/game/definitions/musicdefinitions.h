#pragma once

#include <skarda/addon/music_theme.h>

#include <memory>
#include <string_view>
#include <vector>

namespace skarda {
class DaedalusVm;
}

// The music themes read from "Music.dat". The machine stays for the table's lifetime: a theme is found
// by its instance symbol.
class MusicDefinitions final {
 public:
  // Throws what loading the script throws, a theme the script cannot build included.
  MusicDefinitions();
  ~MusicDefinitions();
  MusicDefinitions(const MusicDefinitions&)            = delete;
  MusicDefinitions& operator=(const MusicDefinitions&) = delete;

  // The theme of that instance name (case ignored), or null.
  const skarda::IMusicTheme* operator[](std::string_view name) const;

 private:
  std::unique_ptr<skarda::DaedalusVm> vm;
  std::vector<std::shared_ptr<skarda::IMusicTheme>> themes;
};
