// The music zones: which theme the listener's zone, the time of day and the threat ask for.
#include "worldsound.h"

#include "game/gametime.h"
#include "game/definitions/musicdefinitions.h"
#include "morrak.h"
#include "game/gamescript.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <skarda/vobs/zone.h>

#include <string>

namespace {
constexpr uint64_t zoneCheckPeriod = 5000;
constexpr int64_t dawnMs           = 14400000;  // 04:00
constexpr int64_t dayLengthMs      = 61200000;  // 04:00 to 21:00

WorldSound::Zone zoneOf(const skarda::VZoneMusic& vob) {
  WorldSound::Zone z;
  z.bbox[0] = {vob.bbox.min.x, vob.bbox.min.y, vob.bbox.min.z};
  z.bbox[1] = {vob.bbox.max.x, vob.bbox.max.y, vob.bbox.max.z};
  z.name    = vob.vob_name;
  return z;
}

// The part of a zone's name after its first underscore, or the whole name.
std::string_view tagOf(const WorldSound::Zone& z) {
  const std::string_view n = z.name;
  const size_t u           = n.find('_');
  return u == std::string_view::npos ? n : n.substr(u + 1);
}
}  // namespace

bool WorldSound::Zone::contains(const Vantor::Vec3& p) const {
  return bbox[0].x <= p.x && p.x < bbox[1].x && bbox[0].y <= p.y && p.y < bbox[1].y && bbox[0].z <= p.z &&
         p.z < bbox[1].z;
}

void WorldSound::addZone(const skarda::VZoneMusic& vob) {
  zones.push_back(zoneOf(vob));
}

void WorldSound::setDefaultZone(const skarda::VZoneMusic& vob) {
  // A previous default may still be the chosen zone; the check forgets it with it.
  if (currentZone == def.get()) currentZone = nullptr;
  def = std::make_unique<Zone>(zoneOf(vob));
}

void WorldSound::tickSoundZone(Npc& player) {
  const uint64_t ticks = owner.tickCount();
  if (ticks < nextSoundUpdate) return;
  nextSoundUpdate = ticks + zoneCheckPeriod;

  // The default zone spans the whole world as a rule: it holds only until another zone applies.
  const Zone* zone = nullptr;
  if (currentZone != nullptr && currentZone != def.get() && currentZone->contains(plPos)) {
    zone = currentZone;
  } else {
    zone = def.get();
    for (const Zone& z : zones)
      if (z.contains(plPos)) zone = &z;
  }

  const int64_t t          = int64_t(owner.time()) % dayMilis;
  const GameMusic::Tags dt = uint64_t(t - dawnMs) > uint64_t(dayLengthMs) ? GameMusic::Ngt : GameMusic::Day;

  GameMusic::Tags mode     = GameMusic::Std;
  const bool threatened    = seams.isTargeted ? seams.isTargeted(player) : isTargeted(player);
  if (threatened || player.isDead())
    mode = player.weaponState() != WeaponState::NoWeapon ? GameMusic::Fgt : GameMusic::Thr;

  const GameMusic::Tags tags = GameMusic::mkTags(dt, mode);
  if (zone == currentZone && tags == currentTags) return;
  currentTags = tags;
  currentZone = zone;

  const Zone* zoneOrder[]            = {zone, def.get()};
  const GameMusic::Tags timeOrder[]  = {dt, GameMusic::Day};
  const GameMusic::Tags modeOrder[]  = {mode, mode == GameMusic::Thr ? GameMusic::Fgt : GameMusic::Std, GameMusic::Std};
  for (const Zone* z : zoneOrder) {
    if (z == nullptr) continue;
    for (GameMusic::Tags tm : timeOrder)
      for (GameMusic::Tags md : modeOrder)
        if (setMusic(tagOf(*z), GameMusic::mkTags(tm, md))) return;
  }
}

bool WorldSound::setMusic(std::string_view tag, GameMusic::Tags tags) {
  std::string name(tag);
  name += (tags & GameMusic::Ngt) ? "_NGT" : "_DAY";
  name += (tags & GameMusic::Fgt) ? "_FGT" : (tags & GameMusic::Thr) ? "_THR" : "_STD";

  const skarda::IMusicTheme* theme = nullptr;
  if (seams.theme) {
    theme = seams.theme(name);
  } else if (const MusicDefinitions* defs = Morrak::musicDef()) {
    theme = (*defs)[name];
  }
  if (theme == nullptr) return false;
  if (seams.playTheme)
    seams.playTheme(*theme, tags);
  else if (GameMusic* gm = GameMusic::current())
    gm->setMusic(*theme, tags);
  return true;
}

// Someone with its normal AI has the player as its target, a weapon drawn and is attacking.
bool WorldSound::isTargeted(Npc& player) const {
  const GameScript* gs = owner.script();
  if (gs == nullptr) return false;
  for (size_t i = 0; i < owner.npcCount(); ++i) {
    const Npc* n = owner.npcById(i);
    if (n == nullptr || n->target() != &player) continue;
    if (n->aiPolicy == NpcProcessPolicy::AiNormal && n->weaponState() != WeaponState::NoWeapon && gs->isAttack(*n))
      return true;
  }
  return false;
}
