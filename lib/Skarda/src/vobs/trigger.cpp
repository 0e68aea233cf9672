#include <skarda/vobs/trigger.h>

namespace skarda {
void VTrigger::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
}

void VTriggerList::load(ReadArchive& r, GameVersion version) {
  VTrigger::load(r, version);
}

void VTriggerScript::load(ReadArchive& r, GameVersion version) {
  VTrigger::load(r, version);
}

void VTriggerChangeLevel::load(ReadArchive& r, GameVersion version) {
  VTrigger::load(r, version);
}

void VCutsceneTrigger::load(ReadArchive& r, GameVersion version) {
  VTrigger::load(r, version);
}

void VTriggerWorldStart::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
}

void VTriggerUntouch::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
}
}  // namespace skarda
