#include "worldsound.h"

#include "world/objects/npc.h"
#include "world/triggers/triggerevent.h"

#include <skarda/vobs/sound.h>
#include <skarda/vobs/zone.h>

#include <algorithm>

WorldSound::WorldSound(GameSession* /*game*/, World& owner) : owner(owner) {}

void WorldSound::addSound(const skarda::VSound& vob) {
  sounds.push_back(vob.vob_name);
}

void WorldSound::addZone(const skarda::VZoneMusic& vob) {
  zones.push_back(vob.vob_name);
}

void WorldSound::setDefaultZone(const skarda::VZoneMusic& vob) {
  defaultZone = vob.vob_name;
}

bool WorldSound::execTriggerEvent(const TriggerEvent& e) {
  return std::find(sounds.begin(), sounds.end(), e.target) != sounds.end();
}

bool WorldSound::isInListenerRange(const Vantor::Vec3& pos, float range) const {
  const float r = range + 800;
  return (pos - listener).quadLength() < r * r;
}

void WorldSound::tick(Npc& player) {
  listener = player.position();
  ++ticks;
}
