/*
 * Turns script calls into operations on the session's current world, on script records and on the
 * guild table. Script records and world objects refer to each other: a character or item holds its
 * record, and the record's user_ptr leads back to it. npcRecord and itemRecord supply a missing
 * record on demand. The calls that spawn characters add them to the world first, then make sure of
 * the record, then look for free ground. The detection calls keep the nearest match and leave it
 * in a global script symbol, where the script reads it after a true result.
 */
#include "gamescript.h"

#include "game/gametime.h"
#include "game/gamesession.h"
#include "morrak.h"
#include "physics/dynamicworld.h"
#include "world/objects/item.h"
#include "world/world.h"

#include <Vantor/utility/log.h>
#include <skarda/addon/item.h>
#include <skarda/addon/npc.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

// The script's world externals: spawning, the clock, effects, guild attitudes, rooms, points,
// detection and trigger messages.

namespace {

// Neither argument is checked or wrapped, so 24:00 comes out a full day after 0:00, a value that a
// clock reduced to one day stays below.
gtime dayTime(int hour, int minute) {
  return gtime(hour) * hourMilis + gtime(minute) * minuteMilis;
}

}  // namespace

bool GameScript::isInstanceSymbol(size_t index) {
  // Any other symbol's code is no initialiser: a script number that names a function or a class
  // must not run it.
  const skarda::DaedalusSymbol* sym = findSymbol(index);
  return sym != nullptr && sym->type() == skarda::DaedalusDataType::INSTANCE;
}

std::shared_ptr<skarda::INpc> GameScript::npcRecord(Npc& npc) {
  if (npc.hnpc == nullptr) {
    // A character the world made without script record gets one of its instance now.
    auto h      = std::make_shared<skarda::INpc>();
    // Both links are in place before the initialiser runs: script code started by it can already
    // get from the record to the character, and a nested request finds this record instead of
    // making a second one.
    h->user_ptr = &npc;
    npc.hnpc    = h;
    if (isInstanceSymbol(npc.instanceSymbol())) initializeInstanceNpc(h, npc.instanceSymbol());
  }
  return npc.hnpc;
}

std::shared_ptr<skarda::IItem> GameScript::itemRecord(Item& it) {
  if (it.hitem == nullptr) {
    auto h      = std::make_shared<skarda::IItem>();
    // Held by the item before the initialiser runs, so a nested request for the same item gets
    // this record back.
    it.hitem    = h;
    if (isInstanceSymbol(it.clsId())) initializeInstanceItem(h, it.clsId());
    h->user_ptr = &it;
  }
  return it.hitem;
}

// Null clears the global item symbol. An item without a record gets one here, as the symbol can
// only hold script instances.
void GameScript::storeItem(Item* it) {
  if (skarda::DaedalusSymbol* sym = vm.global_item())
    sym->set_instance(it != nullptr ? std::shared_ptr<skarda::DaedalusInstance>(itemRecord(*it)) : nullptr);
}

// The cast is unchecked: it relies on user_ptr of an item record pointing to an Item, as
// itemRecord sets it.
Item* GameScript::findItem(skarda::IItem* handle) {
  return handle != nullptr ? static_cast<Item*>(handle->user_ptr) : nullptr;
}

// Gives the item the symbol is bound to at this moment. A symbol of another type, an unbound one
// or one bound to something other than an item gives null.
Item* GameScript::findItemById(size_t index) {
  skarda::DaedalusSymbol* sym = findSymbol(index);
  if (sym == nullptr || sym->type() != skarda::DaedalusDataType::INSTANCE) return nullptr;
  return findItem(dynamic_cast<skarda::IItem*>(sym->get_instance().get()));
}

// An item record leads straight to its item. Any other instance only serves as a reference by
// symbol index, and whatever that symbol is bound to now is looked up.
Item* GameScript::findItemById(const std::shared_ptr<skarda::DaedalusInstance>& handle) {
  if (handle == nullptr) return nullptr;
  if (auto* rec = dynamic_cast<skarda::IItem*>(handle.get())) return findItem(rec);
  return findItemById(size_t(handle->symbol_index()));
}

// Searches outwards for ground where the character fits: rings 20 units apart, twelve spots 30
// degrees apart on each, beginning at angle0 degrees. distBias is added to every radius, so with
// 100 the rings run from 100 to 900 and the centre itself is not tried.
void GameScript::fixNpcPosition(Npc& npc, float angle0, float distBias) {
  World* w = world();
  const DynamicWorld* physic = w != nullptr ? w->physic() : nullptr;
  if (physic == nullptr) return;
  // A copy, because the loop moves the character while trying spots and the rings must stay around
  // the starting place.
  const Vantor::Vec3 at = npc.position();
  for (int r = 0; r <= 800; r += 20) {
    const float d = float(r) + distBias;
    for (int a = 0; a < 360; a += 30) {
      const float rad = float(a + angle0) * float(std::numbers::pi) / 180.f;
      const Vantor::Vec3 p{at.x + std::cos(rad) * d, at.y, at.z + std::sin(rad) * d};
      // The ray reaches from 100 above the starting height to 1000 below it. Ground outside that
      // span counts as none, and the spot is skipped without moving the character.
      const auto hit = physic->ray(p + Vantor::Vec3{0, 100, 0}, p - Vantor::Vec3{0, 1000, 0});
      if (hit.hasCol) {
        // A grounded spot where the body meets another: the next one is tried, and with none free
        // the last grounded spot is where the character stays.
        npc.setPosition(Vantor::Vec3{p.x, hit.v.y, p.z});
        // The collision test is about the body's present place, so the character has to be moved
        // to the spot before asking.
        if (!npc.physic.hasCollision()) {
          npc.updateTransform();
          return;
        }
      }
      // Every angle of a ring of no radius is the same spot.
      if (d == 0) break;
    }
  }
}

void GameScript::wld_insertnpc(int instance, std::string_view point) {
  World* w = world();
  if (instance <= 0 || w == nullptr) return;
  if (Npc* npc = w->objects().addNpc(size_t(instance), point)) {
    npcRecord(*npc);
    fixNpcPosition(*npc, 0, 0);
  }
}

void GameScript::wld_removenpc(int instance) {
  World* w = world();
  // A negative number would become a huge index when converted to size_t, so it is sorted out
  // before the lookup.
  Npc* npc = instance >= 0 ? findNpcById(size_t(instance)) : nullptr;
  if (w != nullptr && npc != nullptr) w->removeNpc(*npc);
}

void GameScript::wld_insertitem(int instance, std::string_view point) {
  World* w = world();
  if (instance < 1 || point.empty() || w == nullptr) return;
  w->addItem(size_t(instance), point);
}

void GameScript::wld_settime(int hour, int minute) {
  if (World* w = world()) w->setDayTime(hour, minute);
}

int GameScript::wld_getday() {
  const World* w = world();
  // Whole days only: two days and five hours on the clock give 2.
  return w != nullptr ? int(w->time() / dayMilis) : 0;
}

void GameScript::wld_playeffect(std::string_view name, std::shared_ptr<skarda::DaedalusInstance> source,
                                std::shared_ptr<skarda::DaedalusInstance> target, int effectLevel, int damage,
                                int damageType, int isProjectile) {
  if (aiProcessPolicy == NpcProcessPolicy::AiFar2) return;
  if (effectLevel != 0 || damage != 0 || damageType != 0 || isProjectile != 0) {
    Vantor::Log::i("effect not implemented [", name, "]");
    return;
  }
  const VisualFx* vfx = Morrak::inst()->loadVisualFx(name);
  if (vfx == nullptr) {
    Vantor::Log::i("invalid effect [", name, "]");
    return;
  }
  // A pair of characters comes first, with the source starting the effect on the target. Otherwise
  // both ends must be items; one character and one item play nothing.
  Npc* srcNpc = findNpcById(source);
  Npc* dstNpc = findNpcById(target);
  if (srcNpc != nullptr && dstNpc != nullptr) {
    srcNpc->startEffect(*dstNpc, *vfx);
    return;
  }
  Item* srcItm = findItemById(source);
  Item* dstItm = findItemById(target);
  World* w     = world();
  if (srcItm == nullptr || dstItm == nullptr || w == nullptr) return;
  Effect e(*vfx, *w, srcItm->position(), SpellFxKey::Count);
  e.setActive(true);
  // The world takes the effect over by move, so it is activated beforehand.
  w->runEffect(std::move(e));
}

void GameScript::wld_stopeffect(std::string_view name) {
  const VisualFx* vfx = Morrak::inst()->loadVisualFx(name);
  if (vfx == nullptr) {
    Vantor::Log::i("invalid effect [", name, "]");
    return;
  }
  // The effect is named by its definition, not by a particular running instance, source or target.
  if (World* w = world()) w->stopEffect(*vfx);
}

int GameScript::wld_getplayerportalguild() {
  const World* w = world();
  const Npc* pl  = owner.player();
  return w != nullptr && pl != nullptr ? w->guildOfRoom(pl->portalName()) : 0;
}

int GameScript::wld_getformerplayerportalguild() {
  const World* w = world();
  const Npc* pl  = owner.player();
  return w != nullptr && pl != nullptr ? w->guildOfRoom(pl->formerPortalName()) : 0;
}

void GameScript::wld_setguildattitude(int gil1, int att, int gil2) {
  if (gil1 < 0 || gil2 < 0 || size_t(gil1) >= gilCount || size_t(gil2) >= gilCount) return;
  // The table is flat, with one row of gilCount entries for each gil1: with a gilCount of 10, the
  // pair (2, 3) is entry 23. Attitudes have a direction, so this leaves entry 32, the view of
  // guild 3 on guild 2, as it was.
  gilAttitudes[size_t(gil1) * gilCount + size_t(gil2)] = att;
}

int GameScript::wld_getguildattitude(int gil1, int gil2) {
  if (gil1 < 0 || gil2 < 0 || size_t(gil1) >= gilCount || size_t(gil2) >= gilCount) return 0;
  return gilAttitudes[size_t(gil1) * gilCount + size_t(gil2)];
}

bool GameScript::wld_istime(int h1, int m1, int h2, int m2) {
  const World* w  = world();
  // The double modulo brings even a negative clock into the range of one day, and the division
  // cuts it to the full minute. Without a world the time counts as midnight.
  const gtime now = w != nullptr ? (((w->time() % dayMilis) + dayMilis) % dayMilis) / 60000 * 60000 : 0;
  const gtime begin = dayTime(h1, m1);
  const gtime end   = dayTime(h2, m2);
  // An end before the beginning means a span across midnight: 22:00 to 6:00 holds at 23:30 and at
  // 5:59 but no longer at 6:00. The end is excluded in both cases, so equal times give an empty
  // span.
  if (end < begin) return now >= begin || now < end;
  return now >= begin && now < end;
}

bool GameScript::wld_isfpavailable(std::shared_ptr<skarda::INpc> npc, std::string_view point) {
  World* w = world();
  return withNpc(npc, false, [&](Npc& n) { return w != nullptr && w->findFreePoint(n, point) != nullptr; });
}

bool GameScript::wld_isnextfpavailable(std::shared_ptr<skarda::INpc> npc, std::string_view point) {
  World* w = world();
  return withNpc(npc, false, [&](Npc& n) { return w != nullptr && w->findNextFreePoint(n, point) != nullptr; });
}

void GameScript::wld_setmobroutine(int hour, int minute, std::string_view name, int state) {
  if (World* w = world()) w->setMobRoutine(dayTime(hour, minute), name, state);
}

void GameScript::wld_assignroomtoguild(std::string_view room, int guild) {
  if (World* w = world()) w->assignRoomToGuild(room, guild);
}

// Finds the nearest living character within the senses range of npc that passes the filters, where
// -1 switches a filter off. On success the match becomes the script's global other; on failure
// that symbol keeps its former value.
bool GameScript::detectNpcImpl(const std::shared_ptr<skarda::INpc>& npc, int instance, int state, int guild,
                               bool player) {
  Npc* self = findNpc(npc);
  World* w  = world();
  if (self == nullptr || w == nullptr) return false;
  Npc* best     = nullptr;
  float bestDist = std::numeric_limits<float>::max();
  // A broken record's negative range senses nothing rather than its mirror image.
  const float range = float(std::max(npc->senses_range, 0));
  w->objects().detectNpc(self->position(), range, [&](Npc& n) {
    if (&n == self || n.isDead()) return;
    if (instance != -1 && n.instanceSymbol() != size_t(uint32_t(instance))) return;
    if (state != -1 && !n.isInState(ScriptFn(size_t(uint32_t(state))))) return;
    if (guild != -1 && n.guild() != guild) return;
    if (!player && n.isPlayer()) return;
    const float d = self->qDistTo(n);
    // The strict comparison keeps the first of several equally distant candidates.
    if (d < bestDist) {
      bestDist = d;
      best     = &n;
    }
  });
  if (best == nullptr) return false;
  vm.global_other()->set_instance(npcRecord(*best));
  return true;
}

// The player is a candidate here; wld_detectnpcex leaves the player out when its last argument is
// 0.
bool GameScript::wld_detectnpc(std::shared_ptr<skarda::INpc> npc, int instance, int state, int guild) {
  return detectNpcImpl(npc, instance, state, guild, true);
}

bool GameScript::wld_detectnpcex(std::shared_ptr<skarda::INpc> npc, int instance, int state, int guild, int player) {
  return detectNpcImpl(npc, instance, state, guild, player != 0);
}

// One shared bit between flags and the item's main flag is enough: flags 6 matches an item with 2
// as well as one with 4, and flags 0 matches nothing. The nearest match goes into the global item
// symbol, which stays unchanged when there is none.
bool GameScript::wld_detectitem(std::shared_ptr<skarda::INpc> npc, int flags) {
  Npc* self = findNpc(npc);
  World* w  = world();
  if (self == nullptr || w == nullptr) return false;
  Item* best     = nullptr;
  float bestDist = std::numeric_limits<float>::max();
  const float range = float(std::max(npc->senses_range, 0));
  w->objects().detectItem(self->position(), range, [&](Item& it) {
    // Without its script record an item has no flags to match.
    if (it.hitem == nullptr || (it.hitem->main_flag & flags) == 0) return;
    const float d = (it.position() - self->position()).quadLength();
    if (d < bestDist) {
      bestDist = d;
      best     = &it;
    }
  });
  if (best == nullptr) return false;
  storeItem(best);
  return true;
}

void GameScript::wld_spawnnpcrange(std::shared_ptr<skarda::INpc> npc, int instance, int count, float /*lifeTime*/) {
  Npc* self = findNpc(npc);
  World* w  = world();
  if (self == nullptr || w == nullptr || instance <= 0 || count <= 0) return;
  if (count > maxSpawnPerCall) {
    Vantor::Log::e("wld_spawnnpcrange: ", count, " characters in one call; spawning ", maxSpawnPerCall);
    count = maxSpawnPerCall;
  }
  const Vantor::Vec3 at = self->position();
  for (int i = 0; i < count; ++i) {
    Npc* spawned = w->addNpc(size_t(instance), at);
    // A failed spawn leaves a gap; the others keep their angles.
    if (spawned == nullptr) continue;
    npcRecord(*spawned);
    // Spreads the group evenly around the caller, starting from its own rotation: four characters
    // search from 0, 90, 180 and 270 degrees further on. The bias of 100 keeps them off the
    // caller's own spot.
    fixNpcPosition(*spawned, float(i) * 360.f / float(count) + self->rotation(), 100);
  }
}

void GameScript::wld_sendtrigger(std::string_view name) {
  World* w = world();
  if (name.empty() || w == nullptr) return;
  // The event gets its own copy of the name, since the view belongs to the script call, and is
  // stamped with the world's present tick count.
  w->triggerEvent(TriggerEvent(std::string(name), "", w->tickCount(), TriggerEvent::T_Trigger));
}

void GameScript::wld_senduntrigger(std::string_view name) {
  World* w = world();
  if (name.empty() || w == nullptr) return;
  w->triggerEvent(TriggerEvent(std::string(name), "", w->tickCount(), TriggerEvent::T_Untrigger));
}
