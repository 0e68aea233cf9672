#include <skarda/vobs/npc.h>

namespace skarda {
void VNpc::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
}

void VNpc::Talent::load(ReadArchive& r, GameVersion version) {
  Object::load(r, version);
}
}  // namespace skarda
