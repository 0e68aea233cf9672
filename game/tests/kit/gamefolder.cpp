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
  return folder.path().string() + "/";
}

std::u16string GameFolder::root16() const {
  const std::string r = root();
  return std::u16string(r.begin(), r.end());
}

}  // namespace game_kit
