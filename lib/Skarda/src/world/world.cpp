#include <skarda/world/world.h>

namespace skarda {
void CutscenePlayer::load(ReadArchive& r, GameVersion version) {
  Object::load(r, version);
}

void SkyController::load(ReadArchive& r, GameVersion version) {
  Object::load(r, version);
}

void World::load(ReadArchive& r, GameVersion version) {
  Object::load(r, version);
}
}  // namespace skarda
