#include <skarda/vobs/misc.h>

namespace skarda {
void VLevel::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
}

void VItem::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
}

void VMoverController::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
}

void VScreenEffect::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
}

void VStair::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
}

void VParticleEffectController::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
}

void VAnimate::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
}

void VLensFlare::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
}

void VSpot::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
}

void VStartPoint::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
}

void VMessageFilter::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
}

void VCodeMaster::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
}

void VTouchDamage::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
}

void VEarthquake::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
}
}  // namespace skarda
