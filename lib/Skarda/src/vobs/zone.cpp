#include <skarda/vobs/zone.h>

namespace skarda {
void VZoneMusic::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
}

void VZoneMusicDefault::load(ReadArchive& r, GameVersion version) {
  VZoneMusic::load(r, version);
}

void VZoneFog::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
}

void VZoneFogDefault::load(ReadArchive& r, GameVersion version) {
  VZoneFog::load(r, version);
}

void VZoneFarPlane::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
}

void VZoneFarPlaneDefault::load(ReadArchive& r, GameVersion version) {
  VZoneFarPlane::load(r, version);
}
}  // namespace skarda
