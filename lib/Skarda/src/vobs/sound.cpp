#include <skarda/vobs/sound.h>

namespace skarda {
void VSound::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
}

void VSoundDaytime::load(ReadArchive& r, GameVersion version) {
  VSound::load(r, version);
}
}  // namespace skarda
