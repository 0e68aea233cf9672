#include "worldsound.h"

#include "morrak.h"
#include "sound/soundfx.h"
#include "world/objects/npc.h"
#include "world/objects/sound.h"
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

Sound WorldSound::implAddSound(const SoundFx& def, const Vantor::Vec3& pos, float range) {
  Morrak* game = Morrak::inst();
  if (game == nullptr) return Sound();
  bool looped = false;
  auto slot   = std::make_shared<Effect>();
  slot->eff   = def.load(game->soundDevice(), looped);
  slot->eff.setPosition(pos);
  slot->eff.setMaxDistance(range);
  slot->vol     = slot->eff.volume();
  slot->pos     = pos;
  slot->maxDist = range;
  slot->loop    = looped;
  return Sound(slot, pos);
}

void WorldSound::initSlot(Effect& slot) {
  const float occlusion = 0;
  slot.setOcclusion(std::max(0.f, 1.f - occlusion));
}

void WorldSound::tick(Npc& player) {
  listener = player.position();
  ++ticks;
}
