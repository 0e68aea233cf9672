#include <skarda/world/vob.h>

namespace skarda {
void VirtualObject::load(ReadArchive& r, GameVersion version) {
  Object::load(r, version);
}
}  // namespace skarda
