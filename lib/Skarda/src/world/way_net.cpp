#include <skarda/world/way_net.h>

namespace skarda {
void WayNet::load(ReadArchive& r, GameVersion version) {
  Object::load(r, version);
}

void WayPoint::load(ReadArchive& r, GameVersion version) {
  Object::load(r, version);
}
}  // namespace skarda
