#pragma once

#include <skarda_kit/host_folder.h>

#include <string>
#include <string_view>

namespace game_kit {

// A game folder on disk with the folders start-up checks: system/, Data/ and
// _work/Data/Scripts/_compiled/. Folder names can be given in another letter case, and files or
// extra folders added where a test needs a clash.
class GameFolder {
 public:
  struct Layout {
    std::string system   = "system";
    std::string data     = "Data";
    std::string work     = "_work";
    std::string workData = "Data";
    std::string scripts  = "Scripts";
    std::string compiled = "_compiled";
    bool withCompiled    = true;
  };

  GameFolder();
  explicit GameFolder(const Layout& layout);

  skarda_kit::HostFolder& host() { return folder; }
  // The folder's path with a trailing '/', as the program keeps it.
  std::string root() const;
  std::u16string root16() const;

  GameFolder& dir(std::string_view rel) {
    folder.dir(rel);
    return *this;
  }
  GameFolder& file(std::string_view rel, std::string_view content = {}) {
    folder.file(rel, content);
    return *this;
  }

 private:
  skarda_kit::HostFolder folder;
};

}  // namespace game_kit
