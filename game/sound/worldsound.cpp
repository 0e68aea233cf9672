/*
 * Plays the positioned sounds of a level and keeps their loudness in step with the listener.
 * Makers such as implAddSound wrap a device effect in a shared Effect slot; a slot listed in a
 * table is re-weighted by tick until it has finished. Each tick first moves plPos, then starts the
 * world objects that are due, then updates the gains and last checks the music zone, so all of
 * these steps measure from the same listener position. A failed load travels through the chain as
 * an empty effect and ends as an empty Sound.
 */
#include "worldsound.h"

#include "camera.h"
#include "game/gamesession.h"
#include "morrak.h"
#include "physics/dynamicworld.h"
#include "resources.h"
#include "sound/soundfx.h"
#include "sound/worldsoundobject.h"
#include "world/objects/npc.h"
#include "world/objects/sound.h"
#include "world/triggers/triggerevent.h"
#include "world/world.h"

#include <skarda/vobs/sound.h>

#include <algorithm>
#include <cstdlib>

namespace {
// Every hearing test adds this much to the range it is given, cm.
constexpr float hearingMargin = 800.f;
// Voice lines without position are heard up to 2800 cm.
constexpr float aiOutputRangeSq = 7840000.f;

constexpr gtime hourMs   = 3600000;
constexpr gtime minuteMs = 60000;

// A window edge given in fractional hours, to the whole minute.
gtime windowEdge(float hours) {
  // 6.5 gives h = 6 and m = 390 % 60 = 30, so 23400000 ms.
  const int64_t h = int64_t(hours);
  const int64_t m = int64_t(hours * 60.f) % 60;
  return h * hourMs + m * minuteMs;
}

// Zero and negative input give 0, so no negative value reaches the unsigned conversion; 2.5 s
// gives 2500.
uint64_t toMs(float seconds) {
  return seconds > 0 ? uint64_t(seconds * 1000.f) : 0;
}
}  // namespace

WorldSound::WorldSound(GameSession* game, World& owner) : game(game), owner(owner) {
  effect.reserve(256);
}

WorldSound::~WorldSound() = default;

void WorldSound::addSound(const skarda::VSound& vob) {
  Morrak* app = Morrak::inst();
  WSound s;
  s.eff0      = app != nullptr ? app->loadSoundFx(vob.sound_name) : nullptr;
  s.vobName   = vob.vob_name;
  s.pos       = {vob.position.x, vob.position.y, vob.position.z};
  s.sndRadius = vob.radius;
  s.loop      = vob.mode == skarda::SoundMode::LOOP;
  s.active    = vob.initially_playing;
  s.delay     = toMs(vob.random_delay);
  s.delayVar  = toMs(vob.random_delay_var);
  // The default window covers the whole day, so a plain sound object always picks eff0 in tick.
  s.sndStart  = 0;
  s.sndEnd    = 24 * hourMs;
  auto* day   = dynamic_cast<const skarda::VSoundDaytime*>(&vob);
  if (day != nullptr && vob.type == skarda::VirtualObjectType::zCVobSoundDaytime) {
    s.sndStart = windowEdge(day->start_time);
    s.sndEnd   = windowEdge(day->end_time);
    s.eff1     = app != nullptr ? app->loadSoundFx(day->sound_name2) : nullptr;
  }
  worldEff.push_back(std::move(s));
}

// Objects may share a name, so the search goes on after a match. Only the flag is set here; the
// next tick decides on range, delay and daily window.
bool WorldSound::execTriggerEvent(const TriggerEvent& e) {
  bool found = false;
  for (auto& s : worldEff) {
    if (s.vobName != e.target) continue;
    s.active = true;
    found    = true;
  }
  return found;
}

// Compares squares to avoid a root. A range of 2000 reaches 2800 cm, the same reach as
// aiOutputRangeSq.
bool WorldSound::isInListenerRange(const Vantor::Vec3& pos, float range) const {
  const float r = range + hearingMargin;
  return r * r > (pos - plPos).quadLength();
}

// Without a scripted ray and without physics nothing blocks, so any source in effect3d counts as
// seen; an empty table gives false.
bool WorldSound::canSeeSource(const Vantor::Vec3& p) const {
  const DynamicWorld* phys = owner.physic();
  for (const auto& e : effect3d) {
    bool hit = false;
    if (seams.rayHits)
      hit = seams.rayHits(p, e->pos);
    else if (phys != nullptr)
      hit = phys->ray(p, e->pos).hasCol;
    if (!hit) return true;
  }
  return false;
}

// The result is the share that is blocked: callers use 1 minus it and clamp at 0. Without physics
// nothing is blocked.
float WorldSound::occlusion(const Vantor::Vec3& from, const Vantor::Vec3& to) const {
  if (seams.occlusion) return seams.occlusion(from, to);
  const DynamicWorld* phys = owner.physic();
  return phys != nullptr ? phys->soundOclusion(from, to) : 0.f;
}

Vantor::SoundEffect WorldSound::loadEffect(const SoundFx& fx, bool& looped) {
  if (game != nullptr) return game->loadSound(fx, looped);
  // A world made in code has no session; its effects go to the game's device directly.
  Morrak* app = Morrak::inst();
  if (app == nullptr) return {};
  try {
    return fx.load(app->soundDevice(), looped);
  } catch (const std::exception&) {
    return {};
  }
}

Vantor::SoundEffect WorldSound::loadEffect(const Vantor::Sound& clip) {
  if (game != nullptr) return game->loadSound(clip);
  Morrak* app = Morrak::inst();
  if (app == nullptr) return {};
  try {
    return app->soundDevice().load(clip);
  } catch (const std::exception&) {
    return {};
  }
}

Sound WorldSound::implAddSound(const SoundFx& fx, const Vantor::Vec3& pos, float range) {
  bool looped = false;
  Sound s     = implAddSound(loadEffect(fx, looped), pos, range);
  s.setLooping(looped);
  return s;
}

Sound WorldSound::implAddSound(Vantor::SoundEffect&& eff, const Vantor::Vec3& pos, float range) {
  if (eff.isEmpty()) return Sound();
  eff.setPosition(pos);
  eff.setMaxDistance(range);
  auto slot     = std::make_shared<Effect>();
  // The effect's own volume has to be read before the move below empties eff.
  slot->vol     = eff.volume();
  slot->eff     = std::move(eff);
  slot->pos     = pos;
  slot->occ     = 0;
  slot->maxDist = range;
  // Silences the device directly, because the slot's setVolume would overwrite vol. The effect
  // stays mute until a first setOcclusion multiplies vol back in.
  slot->eff.setVolume(0);
  return Sound(slot, pos);
}

void WorldSound::initSlot(Effect& slot) {
  slot.setOcclusion(std::max(0.f, 1.f - occlusion(plPos, slot.pos)));
}

Sound WorldSound::addDlgSound(std::string_view file, const Vantor::Vec3& pos, float range, uint64_t& timeLength) {
  if (!isInListenerRange(pos, range)) return Sound();
  const Vantor::Sound clip = Resources::loadSoundBuffer(file);
  if (clip.isEmpty()) return Sound();
  Sound ret = implAddSound(loadEffect(clip), pos, range);
  if (ret.isEmpty()) return ret;

  std::lock_guard guard(sync);
  ret.setOcclusion(std::max(0.f, 1.f - occlusion(plPos, pos)));
  ret.setVolume(2.f);
  timeLength = clip.timeLength();
  effect.push_back(ret.effect());
  return ret;
}

void WorldSound::aiOutput(const Vantor::Vec3& pos, std::string_view name) {
  // The margin is already part of the constant, so this is the opposite of isInListenerRange(pos,
  // talkRange).
  if ((pos - plPos).quadLength() >= aiOutputRangeSq) return;
  Morrak* app = Morrak::inst();
  if (app == nullptr) return;
  std::lock_guard guard(sync);
  const Vantor::Sound clip = Resources::loadSoundBuffer(std::string(name) + ".wav");
  app->emitGlobalSound(clip);
}

void WorldSound::tick(Npc& player) {
  // Held for the whole tick. The mutex is not recursive, so nothing called from here may lock it
  // again, as addDlgSound does.
  std::lock_guard guard(sync);

  Camera* cam = game != nullptr ? game->camera() : nullptr;
  if (cam != nullptr) {
    const Camera::ListenerPos lp = cam->listenerPosition();
    plPos                        = lp.pos;
    game->updateListenerPos(lp);
  } else {
    // Without a camera the ears are the player's.
    plPos = player.position();
  }

  const uint64_t ticks = owner.tickCount();
  for (auto& s : worldEff) {
    // A new object starts with an empty Sound, which has to count as finished here or it would not
    // get its first start.
    if (!s.active || !s.current.isFinished()) continue;
    s.current = Sound();
    // The timeout holds back one-shot objects only; a loop starts again as soon as it has ended.
    if (ticks < s.restartTimeout && !s.loop) continue;
    const float r = hearingMargin + s.sndRadius;
    if (!(r * r > (s.pos - plPos).quadLength())) continue;

    const gtime now       = owner.time();
    // Cut to whole minutes like the window edges: at 06:30:59 tod is 23400000, equal to an edge
    // given as 6.5.
    const gtime hour      = (now / hourMs) % 24;
    const gtime minute    = (now / minuteMs) % 60;
    const gtime tod       = hour * hourMs + minute * minuteMs;
    // The end of the window is exclusive. A plain object has no eff1, and a null choice leaves the
    // object armed for the next tick.
    const SoundFx* chosen = (s.sndStart <= tod && tod < s.sndEnd) ? s.eff0 : s.eff1;
    if (chosen == nullptr) continue;

    s.current = implAddSound(*chosen, s.pos, s.sndRadius);
    if (!s.current.isEmpty()) {
      // Registered before the gains are updated below, so the muted effect gets its first audible
      // volume within this same tick.
      effect.push_back(s.current.effect());
      s.current.play();
    }
    s.restartTimeout = ticks + s.delay;
    // The test avoids a modulo by zero. With delay 2000 and delayVar 500 the wait is 2000 to 2499
    // ms.
    if (s.delayVar != 0) s.restartTimeout += uint64_t(std::rand()) % s.delayVar;
    if (!s.loop) s.active = false;
  }

  tickSlot(effect);
  tickSlot(effect3d);
  for (auto& [name, slot] : freeSlot)
    if (slot != nullptr) tickSlot(*slot);

  tickSoundZone(player);
}

void WorldSound::tickSlot(std::vector<std::shared_ptr<Effect>>& list) {
  for (size_t i = 0; i < list.size();) {
    Effect& e = *list[i];
    // A finished loop that is still active stays, so that the pass below can restart it. Removal
    // swaps in the last entry, so i stays put to test that one too, and the table's order is not
    // kept.
    if (e.eff.isFinished() && !(e.loop && e.active)) {
      list[i] = std::move(list.back());
      list.pop_back();
    } else {
      ++i;
    }
  }
  for (auto& e : list) tickSlot(*e);
}

void WorldSound::tickSlot(Effect& slot) {
  if (slot.eff.isFinished()) {
    if (!slot.loop) return;
    slot.eff.play();
  }
  if (slot.ambient) {
    slot.setOcclusion(1.f);
    return;
  }
  // No margin here: a world object of radius 1000 starts within 1800 cm but is heard only inside
  // 1000. Beyond that it plays on muted.
  if (slot.maxDist * slot.maxDist > (slot.pos - plPos).quadLength()) {
    const float occ = 1.f - occlusion(plPos, slot.pos);
    slot.setOcclusion(occ > 0 ? occ : 0.f);
  } else {
    slot.setOcclusion(0.f);
  }
}
