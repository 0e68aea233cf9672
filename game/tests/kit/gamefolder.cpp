#include "gamefolder.h"

namespace game_kit {

GameFolder::GameFolder() : GameFolder(Layout{}) {}

GameFolder::GameFolder(const Layout& l) {
  folder.dir(l.system).dir(l.data);
  const std::string scripts = l.work + "/" + l.workData + "/" + l.scripts;
  if (l.withCompiled)
    folder.dir(scripts + "/" + l.compiled);
  else
    folder.dir(scripts);
}

std::string GameFolder::root() const {
  // In the program's own form, '/' between folders and UTF-8 on every platform: what it makes of a
  // game folder given with Windows' backslashes, which the tests compare its paths with.
  const std::u8string generic = folder.path().generic_u8string();
  return std::string(generic.begin(), generic.end()) + "/";
}

std::u16string GameFolder::root16() const {
  const std::string r = root();
  return std::u16string(r.begin(), r.end());
}

}  // namespace game_kit
