#include <skarda/vobs/mob.h>

namespace skarda {
void VMovableObject::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
}

void VInteractiveObject::load(ReadArchive& r, GameVersion version) {
  VMovableObject::load(r, version);
}

void VBed::load(ReadArchive& r, GameVersion version) {
  VInteractiveObject::load(r, version);
}

void VFire::load(ReadArchive& r, GameVersion version) {
  VInteractiveObject::load(r, version);
}

void VLadder::load(ReadArchive& r, GameVersion version) {
  VInteractiveObject::load(r, version);
}

void VSwitch::load(ReadArchive& r, GameVersion version) {
  VInteractiveObject::load(r, version);
}

void VWheel::load(ReadArchive& r, GameVersion version) {
  VInteractiveObject::load(r, version);
}

void VContainer::load(ReadArchive& r, GameVersion version) {
  VInteractiveObject::load(r, version);
}

void VDoor::load(ReadArchive& r, GameVersion version) {
  VInteractiveObject::load(r, version);
}
}  // namespace skarda
