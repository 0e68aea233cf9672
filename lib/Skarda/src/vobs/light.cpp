#include <skarda/vobs/light.h>

namespace skarda {
void VLight::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
}
}  // namespace skarda
