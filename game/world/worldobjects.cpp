/*
 * Keeps the level's characters, items, object trees, projectiles and effects, and moves them on
 * with each tick. A tick has a fixed order: characters, timed mob states, usable objects,
 * triggers, bullets, effects, then the near list and the perceptions that depend on it. Queued
 * messages and events are swapped out before they are handled, so what is sent meanwhile waits its
 * turn. Unique pointers own characters, items and root objects, while the near list, item index
 * and trigger lists hold plain pointers that do not keep anything alive. Saving and loading must
 * agree on the order of fields.
 */
#include "worldobjects.h"

#include "game/gametime.h"
#include "camera.h"
#include "game/gamescript.h"
#include "game/serialize.h"
#include "morrak.h"
#include "world/objects/interactive.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/triggers/abstracttrigger.h"
#include "world/vob.h"
#include "world/world.h"

#include <Vantor/utility/log.h>

#include <skarda/script.h>
#include <skarda/vobs/misc.h>
#include <skarda/world/vob.h>

#include <algorithm>

namespace {
// Bytes the smallest record of each saved list takes, to check a count before sizing by it.
constexpr uint64_t minEventBytes   = 4 + 4 + 1 + 8;
// The fixed part of a routine record as save writes it: the current state, the scheme's length and
// the count of entries.
constexpr uint64_t minSchemeBytes  = 4 + 4 + 4;
// An exact size, not a minimum: the time goes out as int64_t and the state as int32_t.
constexpr uint64_t routineBytes    = 8 + 4;
constexpr uint64_t minItemBytes    = 4 + 64;

// Fills the gap with the last element, so the order of the list is not kept. Only the first match
// goes, and a pointer not in the list changes nothing.
template <class T>
void removeSwap(std::vector<T*>& v, const T* x) {
  auto at = std::find(v.begin(), v.end(), x);
  if (at == v.end()) return;
  *at = v.back();
  v.pop_back();
}

// The record stores its rotation by columns, so r(5) is component 2 of column 1. Each group of
// four arguments takes one component from all three columns and ends with that component of the
// position.
Vantor::Matrix4x4 recordMatrix(const skarda::VirtualObject& rec) {
  auto r        = [&](int i) { return rec.rotation.columns[size_t(i / 3)][size_t(i % 3)]; };
  const auto& p = rec.position;
  return Vantor::Matrix4x4(r(0), r(3), r(6), p.x, r(1), r(4), r(7), p.y, r(2), r(5), r(8), p.z, 0, 0, 0, 1);
}
}  // namespace

// Adding a day before the second remainder brings negative times into range too: -1 becomes the
// last millisecond of the day. The scan from the back needs the entries ascending. With state 1
// from 8:00 and state 0 from 20:00, 9:00 gives 1, while 6:00 matches no entry and takes the last
// one, 0.
int32_t WorldObjects::MobStates::stateByTime(gtime t) const {
  if (routines.empty()) return 0;
  const gtime day = ((t % dayMilis) + dayMilis) % dayMilis;
  for (size_t i = routines.size(); i-- > 0;)
    if (routines[i].time <= day) return routines[i].state;
  return routines.back().state;
}

WorldObjects::WorldObjects(World& owner) : owner(owner) {
  // The near list is cleared and refilled on each tick; clearing keeps the storage, so up to 512
  // characters need no new allocation.
  npcNear.reserve(512);
}

// The object trees go last. Objects that sign off while being destroyed, as collision zones and
// usable objects do, then still find the lists of this class alive, with the usable objects' list
// already empty.
WorldObjects::~WorldObjects() {
  triggerEvents.clear();
  sndPerc.clear();
  triggersDef.clear();
  triggersTk.clear();
  triggers.clear();
  npcRemoved.clear();
  npcInvalid.clear();
  npcArr.clear();
  effects.clear();
  bullets.clear();
  routines.clear();
  itemArr.clear();
  items.clear();
  interactiveObj.clear();
  rootVobs.clear();
}

// dtPlayer drives the player alone; everything else runs on dt, so the two can pass at different
// speeds.
void WorldObjects::tick(uint64_t dt, uint64_t dtPlayer) {
  // Perceptions sent during this tick wait for the next one.
  std::vector<PerceptionMsg> passive;
  passive.swap(sndPerc);

  // Ordered by script id, sorted only when found out of order.
  auto byId = [](const std::unique_ptr<Npc>& a, const std::unique_ptr<Npc>& b) { return a->scriptId() < b->scriptId(); };
  // The check looks for a neighbour pair in the wrong order, so a sorted list costs one pass.
  // Sorting moves characters to other indices and thereby changes their ids.
  if (std::adjacent_find(npcArr.begin(), npcArr.end(), [&](auto& a, auto& b) { return byId(b, a); }) != npcArr.end())
    std::sort(npcArr.begin(), npcArr.end(), byId);

  Camera* cam     = Morrak::inst() != nullptr ? Morrak::inst()->camera() : nullptr;
  const bool free = cam != nullptr && cam->isFree();
  // Re-read on every step: characters added meanwhile tick in this pass.
  for (size_t i = 0; i < npcArr.size(); ++i) {
    // The reference is to the character, not to the array slot, so it survives the array growing
    // during the tick.
    Npc& n = *npcArr[i];
    if (n.isPlayer()) {
      // While the camera flies free the player stands still and the others go on.
      if (!free) n.tick(dtPlayer);
    } else {
      n.tick(dt);
    }
  }

  for (auto& r : routines) {
    const int32_t s = r.stateByTime(owner.time());
    // The trees are told only when the state changes, not on every tick.
    if (s == r.curState) continue;
    for (auto& v : rootVobs) v->setMobState(r.scheme, s);
    r.curState = s;
  }

  // Usable objects step their state machines: users attached, states run, unattended ones rewound.
  for (size_t i = 0; i < interactiveObj.size(); ++i)
    if (Interactive* obj = interactiveObj[i]) obj->tick(dt);

  // A trigger may leave the ticking list during its own tick.
  for (size_t i = 0; i < triggersTk.size();) {
    AbstractTrigger* t = triggersTk[i];
    t->tick(dt);
    // When t has left, removeSwap has put the last trigger into slot i, so i must stay. If A
    // leaves [A, B, C] during its tick, the list is [C, B] and C is next.
    if (i < triggersTk.size() && triggersTk[i] == t) ++i;
  }
  // Comes after the triggers' own ticks, so events they have just queued still go out in this
  // tick.
  tickTriggers(dt);

  bullets.remove_if([](const Bullet& b) { return b.isFinished(); });

  // The element moved into an ended effect's place is looked at in the same pass.
  for (size_t i = 0; i < effects.size();) {
    // An effect whose end equals the present tick count still runs once more.
    if (effects[i].timeUntil < owner.tickCount()) {
      effects[i].eff.setActive(false);
      effects[i] = std::move(effects.back());
      effects.pop_back();
      continue;
    }
    effects[i].eff.tick(dt);
    ++i;
  }

  // Rebuilt after everybody has moved, so the distances below belong to this tick's positions.
  npcNear.clear();
  const Npc* player = owner.player();
  // Without a player the camera's eye counts, shaken as it is.
  Vantor::Vec3 ref;
  if (player != nullptr)
    ref = player->position();
  else if (cam != nullptr)
    ref = cam->origin + cam->shake;
  for (auto& n : npcArr) {
    const float d2 = (n->position() - ref).quadLength();
    // Squared distances spare the root: 9000000 is 3000 squared and 36000000 is 6000 squared,
    // which makes 30 m and 60 m. A character 4000 away gives 16000000 and becomes AiFar.
    if (d2 < 9000000.f) {
      npcNear.push_back(n.get());
      // The player keeps its own policy, by which findHero knows it. Its distance to itself is 0,
      // so the two far branches cannot reach it.
      if (n.get() != player) n->setProcessPolicy(NpcProcessPolicy::AiNormal);
    } else if (d2 < 36000000.f) {
      n->setProcessPolicy(NpcProcessPolicy::AiFar);
    } else {
      n->setProcessPolicy(NpcProcessPolicy::AiFar2);
    }
  }

  // Without a player the messages swapped out above are dropped with the local list.
  if (player == nullptr) return;
  Npc& pl = *owner.player();
  // Walked by index because a perception may take a character out of the near list, which would
  // break an iterator.
  for (size_t i = 0; i < npcNear.size(); ++i) {
    Npc& n = *npcNear[i];
    if (&n == player || n.isDead()) continue;
    if (owner.tickCount() >= n.percNextTime()) n.perceptionProcess(pl);
    if (n.aiPolicy == NpcProcessPolicy::AiNormal)
      for (auto& m : passive) passivePerceptionProcess(m, n, pl);
  }
}

// The reference stays good while other bullets come and go, since a list does not move its
// elements; it ends when tick removes the finished bullet.
Bullet& WorldObjects::shootBullet(const Item& itm, const Vantor::Vec3& origin) {
  return bullets.emplace_back(owner, itm, origin);
}

void WorldObjects::runEffect(Effect&& e) {
  e.setBullet(nullptr, owner);
  // Read before the effect is moved into the list in the next step.
  const uint64_t until = owner.tickCount() + e.effectPrefferedTime();
  effects.push_back({std::move(e), until});
}

void WorldObjects::stopEffect(const VisualFx& vfx) {
  for (auto& npc : npcArr)
    if (npc != nullptr) npc->stopEffect(vfx);
}

size_t WorldObjects::hasItems(std::string_view tag, size_t itemCls) const {
  for (const Interactive* mob : interactiveObj)
    if (mob != nullptr && mob->tag() == tag) return mob->inventory().itemCount(itemCls);
  return 0;
}

// The pointers lead into the vector's storage: the next runEffect or tick may leave them dangling,
// so they are for immediate use.
std::vector<const Effect*> WorldObjects::runningEffects() const {
  std::vector<const Effect*> out;
  for (auto& e : effects) out.push_back(&e.eff);
  return out;
}

// Position and item class are copied now, so the message survives the sender moving on or the item
// being destroyed. The characters stay plain pointers until the next tick delivers them. No item
// is marked by -1.
void WorldObjects::sendPassivePerc(Npc& self, Npc* other, Npc* victim, const Item* item, int32_t perc) {
  PerceptionMsg m;
  m.what   = perc;
  m.pos    = self.position();
  m.self   = &self;
  m.other  = other;
  m.victim = victim;
  m.item   = item != nullptr ? uint64_t(item->clsId()) : uint64_t(-1);
  sndPerc.push_back(m);
}

// The character stands exactly at the given position; the point found, a waypoint first and a free
// point otherwise, only lends its name and is not occupied.
Npc* WorldObjects::addNpc(size_t instance, const Vantor::Vec3& at) {
  std::string point;
  if (const WayPoint* p = owner.findWayPoint(at))
    point = p->name;
  else if (const WayPoint* f = owner.findFreePoint(at, ""))
    point = f->name;
  auto npc = std::make_unique<Npc>(owner, instance, point);
  npc->setPosition(at);
  npc->updateTransform();
  npcArr.push_back(std::move(npc));
  return npcArr.back().get();
}

Npc* WorldObjects::addNpc(size_t instance, std::string_view pointName) {
  auto npc          = std::make_unique<Npc>(owner, instance, pointName);
  const WayPoint* p = npc->currentTaPoint();
  // A character without a point is still created and returned, but outside npcArr: it does not
  // tick, has no id and is not found by instance until resetPositionToTA brings it back.
  if (p == nullptr) {
    GameScript* script          = owner.script();
    skarda::DaedalusSymbol* sym = script != nullptr ? script->findSymbol(instance) : nullptr;
    Vantor::Log::e("addNpc: ", uint64_t(instance), " (", sym != nullptr ? std::string_view(sym->name()) : "nullptr",
                   ") has invalid spawnpoint (", pointName, ")");
    setDeadPlace(*npc);
    npcInvalid.push_back(std::move(npc));
    return npcInvalid.back().get();
  }
  // If the point is held and no next one exists, the character shares it.
  if (p->useCount > 0)
    if (const WayPoint* next = owner.findNextPoint(*p)) p = next;
  npc->setPosition(p->position());
  npc->setDirection(p->direction());
  npc->attachToPoint(p);
  npc->updateTransform();
  npcArr.push_back(std::move(npc));
  return npcArr.back().get();
}

// A null character is refused before anything is moved. An unknown point is logged and replaced by
// the start point, so a valid player does get placed.
Npc* WorldObjects::insertPlayer(std::unique_ptr<Npc>&& npc, std::string_view pointName) {
  if (npc == nullptr) return nullptr;
  const WayPoint* at = owner.findPoint(pointName, true);
  if (at == nullptr) {
    Vantor::Log::e("insertPlayer: invalid waypoint, using fallback");
    at = &owner.startPoint();
  }
  if (at->useCount > 0)
    if (const WayPoint* next = owner.findNextPoint(*at)) at = next;
  npc->setPosition(at->position());
  npc->setDirection(at->direction());
  npc->attachToPoint(at);
  npc->updateTransform();
  npcArr.push_back(std::move(npc));
  return npcArr.back().get();
}

// Hands the ownership to the caller, or null when the character is not in npcArr.
std::unique_ptr<Npc> WorldObjects::takeNpc(const Npc* npc) {
  for (auto i = npcArr.begin(); i != npcArr.end(); ++i)
    if (i->get() == npc) {
      // The searches and immediate perceptions walk the near list between ticks: a character
      // taken out (and perhaps destroyed) must not stay in it.
      std::erase(npcNear, npc);
      auto ret = std::move(*i);
      // Erasing keeps the order, so the ids of all later characters drop by one.
      npcArr.erase(i);
      return ret;
    }
  return nullptr;
}

void WorldObjects::setDeadPlace(Npc& npc) {
  npc.attachToPoint(nullptr);
  npc.setPosition(owner.deadPoint().position());
  npc.updateTransform();
}

// The character is kept in npcRemoved instead of being destroyed, so pointers still held
// elsewhere, in queued perceptions for example, stay valid.
void WorldObjects::removeNpc(Npc& npc) {
  auto taken = takeNpc(&npc);
  if (taken == nullptr) return;
  setDeadPlace(*taken);
  npcRemoved.push_back(std::move(taken));
}

Npc* WorldObjects::findHero() const {
  for (auto& n : npcArr)
    if (n->aiPolicy == NpcProcessPolicy::Player) return n.get();
  return nullptr;
}

Npc* WorldObjects::findNpcByInstance(size_t instance, size_t n) const {
  // The right side of && runs only on a match, so n counts matches and not characters: n = 1 skips
  // the first and returns the second.
  for (auto& c : npcArr)
    if (c->instanceSymbol() == instance && n-- == 0) return c.get();
  return nullptr;
}

uint32_t WorldObjects::npcId(const Npc* npc) const {
  if (npc == nullptr) return uint32_t(-1);
  for (size_t i = 0; i < npcArr.size(); ++i)
    if (npcArr[i].get() == npc) return uint32_t(i);
  return uint32_t(-1);
}

// The callback must not add or remove characters, as that would invalidate the running loop. A
// character exactly at distance r is left out.
void WorldObjects::detectNpc(const Vantor::Vec3& p, float r, const std::function<void(Npc&)>& fn) const {
  for (auto& n : npcArr)
    if ((n->position() - p).quadLength() < r * r) fn(*n);
}

// An instance of -1, the mark of a symbol not found, makes no item. The raw pointer outlives
// growth of the array, because only the unique pointers are moved.
Item* WorldObjects::addItem(size_t instance, const Vantor::Vec3& pos, const Vantor::Vec3& dir) {
  if (instance == size_t(-1)) return nullptr;
  auto it = std::make_unique<Item>(owner, instance, Item::T_World);
  Item* raw = it.get();
  itemArr.push_back(std::move(it));
  items.add(raw);
  raw->setPosition(pos.x, pos.y, pos.z);
  raw->setDirection(dir.x, dir.y, dir.z);
  return raw;
}

// An unknown point does not stop the item: it is made at the default position.
Item* WorldObjects::addItem(size_t instance, std::string_view pointName) {
  const WayPoint* p = owner.findPoint(pointName, true);
  return p != nullptr ? addItem(instance, p->position(), p->direction()) : addItem(instance, Vantor::Vec3{});
}

Item* WorldObjects::addItem(const skarda::VItem& rec) {
  GameScript* script = owner.script();
  const size_t sym   = script != nullptr ? script->findSymbolIndex(rec.instance) : size_t(-1);
  Item* it           = addItem(sym, std::string_view());
  // Wherever the item was first put, the record's matrix has the last word.
  if (it != nullptr) it->setObjMatrix(recordMatrix(rec));
  return it;
}

Item* WorldObjects::addItemDyn(size_t instance, const Vantor::Matrix4x4& m, size_t ownerNpc) {
  if (instance == size_t(-1)) return nullptr;
  GameScript* script = owner.script();
  const bool torch   = script != nullptr && script->findSymbolIndex("ItLsTorchburning") == instance;
  std::unique_ptr<Item> it = torch ? std::make_unique<ItemTorchBurning>(owner, instance, Item::T_WorldDyn)
                                   : std::make_unique<Item>(owner, instance, Item::T_WorldDyn);
  // No owner can arrive in two widths, as size_t(-1) or as the 32-bit -1 that npcId returns; both
  // are stored as 0.
  it->handle().owner = ownerNpc == size_t(-1) || ownerNpc == uint32_t(-1) ? 0 : int32_t(ownerNpc);
  Item* raw = it.get();
  itemArr.push_back(std::move(it));
  items.add(raw);
  raw->setObjMatrix(m);
  return raw;
}

// The last item moves into the gap and takes over its id: taking item 2 of 10 turns item 9 into
// item 2. An item not in the world gives null and nobody is told.
std::unique_ptr<Item> WorldObjects::takeItem(Item& it) {
  auto at = std::find_if(itemArr.begin(), itemArr.end(), [&](auto& p) { return p.get() == &it; });
  if (at == itemArr.end()) return nullptr;
  // Keeps the item alive while the index, the characters and the script are told to let go of it.
  auto ret = std::move(*at);
  *at      = std::move(itemArr.back());
  itemArr.pop_back();
  items.del(&it);
  onItemRemoved(it);
  it.setPhysicsDisable();
  return ret;
}

void WorldObjects::onItemRemoved(const Item& it) {
  // Queued actions and the script's instance symbol must not keep pointing at an item that left
  // the world: it may be destroyed next.
  for (auto& npc : npcArr) npc->onWldItemRemoved(it);
  if (GameScript* gs = owner.script()) gs->onWldItemRemoved(it);
}

void WorldObjects::removeItem(Item& it) {
  // The returned owner is dropped at once, which destroys the item; the caller's reference is dead
  // afterwards.
  takeItem(it);
}

uint32_t WorldObjects::itmId(const Item* it) const {
  for (size_t i = 0; i < itemArr.size(); ++i)
    if (itemArr[i].get() == it) return uint32_t(i);
  return uint32_t(-1);
}

Item* WorldObjects::findItemByInstance(size_t instance, size_t n) const {
  for (auto& c : itemArr)
    if (c->clsId() == instance && n-- == 0) return c.get();
  return nullptr;
}

// The callback must not add or take items while the loop runs.
void WorldObjects::detectItem(const Vantor::Vec3& p, float r, const std::function<void(Item&)>& fn) const {
  for (auto& i : itemArr)
    if ((i->position() - p).quadLength() < r * r) fn(*i);
}

void WorldObjects::addRoot(const skarda::VirtualObject& root, bool startup) {
  const auto flags = Vob::Flags(Vob::Static | (startup ? Vob::Startup : Vob::None));
  // An object that could not be loaded leaves no empty root, so the loops over rootVobs need no
  // null check.
  if (auto v = Vob::load(nullptr, owner, root, flags)) rootVobs.push_back(std::move(v));
}

uint32_t WorldObjects::mobsiId(const Interactive* obj) const {
  // Without the null check a null obj would match the emptied slot of a destroyed object and get
  // its index.
  for (size_t i = 0; obj != nullptr && i < interactiveObj.size(); ++i)
    if (interactiveObj[i] == obj) return uint32_t(i);
  return uint32_t(-1);
}

void WorldObjects::invalidateVobIndex() {
  items.invalidate();
}

void WorldObjects::setMobRoutine(gtime time, std::string_view scheme, int32_t state) {
  for (auto& r : routines)
    if (r.scheme == scheme) {
      r.routines.push_back({time, state});
      // Keeps the order stateByTime needs. The sort is stable, so of two entries with the same
      // time the later added stays behind, and the scan from the back picks it.
      std::stable_sort(r.routines.begin(), r.routines.end(),
                       [](const MobRoutine& a, const MobRoutine& b) { return a.time < b.time; });
      return;
    }
  routines.push_back({std::string(scheme), {{time, state}}, 0});
}

// Leaves the routines' curState alone, so tick does not undo this state until the scheme's routine
// next changes.
void WorldObjects::setMobState(std::string_view scheme, int32_t state) {
  for (auto& v : rootVobs) v->setMobState(scheme, state);
}

bool WorldObjects::takeVobBudget() {
  if (vobBudget > 0) {
    --vobBudget;
    return true;
  }
  if (!vobBudgetTold)
    Vantor::Log::e("world file makes more than ", uint64_t(maxVobsPerTree), " objects: the rest is left out");
  vobBudgetTold = true;
  return false;
}

// A trigger listed twice would tick twice, and disableTicks would take out only one of the
// entries.
void WorldObjects::enableTicks(AbstractTrigger& t) {
  if (std::find(triggersTk.begin(), triggersTk.end(), &t) == triggersTk.end()) triggersTk.push_back(&t);
}

void WorldObjects::disableTicks(AbstractTrigger& t) {
  removeSwap(triggersTk, &t);
}

void WorldObjects::enableDefTrigger(AbstractTrigger& t) {
  if (std::find(triggersDef.begin(), triggersDef.end(), &t) == triggersDef.end()) triggersDef.push_back(&t);
}

bool WorldObjects::execTriggerEvent(const TriggerEvent& e) {
  bool any = false;
  // By index, since handling an event may add triggers and so move the array.
  for (size_t i = 0; i < triggers.size(); ++i)
    if (triggers[i]->name() == e.target) {
      triggers[i]->processEvent(e);
      any = true;
    }
  return any;
}

void WorldObjects::execDelayedEvents() {
  std::vector<AbstractTrigger*> pending;
  // The emptied list takes triggers that register anew during the pass; those that still have
  // events waiting are put back below, without doubles.
  pending.swap(triggersDef);
  for (AbstractTrigger* t : pending) {
    t->processDelayedEvents();
    if (t->hasDelayedEvents()) enableDefTrigger(*t);
  }
}

// Delayed events go first, then the queue. Events queued by the handlers land in the emptied
// triggerEvents and wait for the next tick.
void WorldObjects::tickTriggers(uint64_t /*dt*/) {
  execDelayedEvents();
  std::vector<TriggerEvent> evt;
  evt.swap(triggerEvents);
  for (auto& e : evt) owner.execTriggerEvent(e);
}

bool WorldObjects::triggerOnStart(bool firstTime) {
  const TriggerEvent e("", "", firstTime ? TriggerEvent::T_StartupFirstTime : TriggerEvent::T_Startup);
  bool any = false;
  for (AbstractTrigger* t : triggers)
    if (t->vobType == int32_t(skarda::VirtualObjectType::zCTriggerWorldStart)) {
      t->processEvent(e);
      any = true;
    }
  return any;
}

void WorldObjects::resetPositionToTA() {
  for (auto& r : routines) r.curState = 0;

  for (auto& n : npcInvalid) {
    // A use count above 1 means somebody besides the character still holds its script object, so
    // it gets another try at a place; otherwise it is retired.
    if (n->hnpc != nullptr && n->hnpc.use_count() > 1)
      npcArr.push_back(std::move(n));
    else
      npcRemoved.push_back(std::move(n));
  }
  npcInvalid.clear();

  // All points are released before the first character looks for its own; otherwise those not yet
  // handled would still block theirs.
  for (auto& n : npcArr) n->attachToPoint(nullptr);
  for (size_t i = 0; i < npcArr.size();) {
    if (npcArr[i]->resetPositionToTA()) {
      ++i;
      continue;
    }
    auto n = std::move(npcArr[i]);
    // The next character slides into slot i, so i is not advanced.
    npcArr.erase(npcArr.begin() + ptrdiff_t(i));
    setDeadPlace(*n);
    npcInvalid.push_back(std::move(n));
  }

  for (auto& r : routines) r.curState = r.stateByTime(owner.time());
}

void WorldObjects::disableCollizionZone(CollisionZone& z) {
  removeSwap(collisionZn, &z);
}

// Characters are saved under their index, which is their id. Those in npcRemoved are not written,
// so they are gone after a load.
void WorldObjects::save(Serialize& fout) {
  const std::string_view w = owner.name();
  fout.setEntry("worlds/", w, "/version");
  fout.write(uint16_t(Serialize::Version::Current));
  for (size_t i = 0; i < npcArr.size(); ++i) npcArr[i]->save(fout, i, "/npc/");
  for (size_t i = 0; i < npcInvalid.size(); ++i) npcInvalid[i]->save(fout, i, "/npc_invalid/");

  fout.setEntry("worlds/", w, "/items");
  fout.write(uint32_t(itemArr.size()));
  for (auto& i : itemArr) i->save(fout);

  fout.setEntry("worlds/", w, "/mobsi");
  for (auto& v : rootVobs) v->saveVobTree(fout);

  fout.setEntry("worlds/", w, "/triggerEvents");
  fout.write(uint32_t(triggerEvents.size()));
  for (auto& e : triggerEvents) e.save(fout);

  fout.setEntry("worlds/", w, "/routines");
  fout.write(uint32_t(routines.size()));
  for (auto& r : routines) {
    // load reads state, scheme and count in just this order, and then the entries.
    fout.write(r.curState, r.scheme, uint32_t(r.routines.size()));
    for (auto& m : r.routines) fout.write(int64_t(m.time), m.state);
  }
}

// The object trees must already stand, since their state is read into the existing roots.
void WorldObjects::load(Serialize& fin) {
  const std::string_view w = owner.name();
  uint16_t ver             = Serialize::Version::Current;
  if (fin.setEntry("worlds/", w, "/version")) fin.read(ver);
  // Set before anything else is read, as the records are read according to it. A save without a
  // version entry counts as current.
  fin.setVersion(ver);

  // The index goes first, so it does not hold pointers to items destroyed in the next step.
  items.clear();
  itemArr.clear();

  auto loadNpcs = [&](std::vector<std::unique_ptr<Npc>>& arr, std::string_view dir) {
    const uint32_t count = fin.directorySize("worlds/", w, dir);
    arr.clear();
    // All characters exist before any is read, so references between them resolve.
    for (uint32_t i = 0; i < count; ++i) arr.push_back(std::make_unique<Npc>(owner, size_t(-1), ""));
    for (uint32_t i = 0; i < count; ++i) arr[i]->load(fin, i, dir);
  };
  loadNpcs(npcArr, "/npc/");
  // Older saves kept no characters without place.
  if (ver > 50)
    loadNpcs(npcInvalid, "/npc_invalid/");
  else
    npcInvalid.clear();

  if (fin.setEntry("worlds/", w, "/items")) {
    uint32_t n = 0;
    fin.read(n);
    // The product is taken in 64 bits, so even the largest 32-bit count cannot wrap round to a
    // small size.
    fin.checkLeft(uint64_t(n) * minItemBytes);
    for (uint32_t i = 0; i < n; ++i) {
      auto it = std::make_unique<Item>(owner, fin, Item::T_World);
      items.add(it.get());
      itemArr.push_back(std::move(it));
    }
  }

  for (auto& v : rootVobs) v->loadVobTree(fin);

  if (fin.setEntry("worlds/", w, "/triggerEvents")) {
    uint32_t n = 0;
    fin.read(n);
    fin.checkLeft(uint64_t(n) * minEventBytes);
    triggerEvents.resize(n);
    for (auto& e : triggerEvents) e.load(fin);
  } else {
    // A missing entry means an empty queue, not the one from before the load.
    triggerEvents.clear();
  }

  if (fin.setEntry("worlds/", w, "/routines")) {
    uint32_t n = 0;
    fin.read(n);
    fin.checkLeft(uint64_t(n) * minSchemeBytes);
    routines.assign(n, MobStates());
    for (auto& r : routines) {
      uint32_t cnt = 0;
      fin.read(r.curState, r.scheme, cnt);
      fin.checkLeft(uint64_t(cnt) * routineBytes);
      // The entries are not sorted again: they were saved in the ascending order setMobRoutine
      // keeps.
      r.routines.resize(cnt);
      for (auto& m : r.routines) {
        int64_t t = 0;
        fin.read(t, m.state);
        m.time = gtime(t);
      }
    }
  } else {
    routines.clear();
  }
}

// Loops over interactiveObj must therefore expect null slots, as tick and hasItems do.
void WorldObjects::removeInteractive(const Interactive* obj) {
  for (Interactive*& slot : interactiveObj)
    if (slot == obj) slot = nullptr;
}
