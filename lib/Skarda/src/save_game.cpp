#include <skarda/save_game.h>

namespace skarda {
void SaveMetadata::load(ReadArchive& r, GameVersion version) {
  Object::load(r, version);
}

void CutsceneManager::load(ReadArchive& r, GameVersion version) {
  Object::load(r, version);
}

void CutscenePoolItem::load(ReadArchive& r, GameVersion version) {
  Object::load(r, version);
}
}  // namespace skarda
