#pragma once

#include "game/gametime.h"
#include "graphics/effect.h"
#include "world/bullet/bullet.h"
#include "world/perceptionmsg.h"
#include "world/searchtarget.h"
#include "world/spaceindex.h"
#include "world/triggers/triggerevent.h"

#include <Vantor/math/basicpoint.h>
#include <Vantor/math/matrix.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace skarda {
class VirtualObject;
class VItem;
}  // namespace skarda

class AbstractTrigger;
class CollisionZone;
class DbgPainter;
class Interactive;
class Item;
class Npc;
class Serialize;
class Vob;
class VisualFx;
class World;

// Everything that lives in a level, with the ids scripts and saves use: a character's, item's
// or mob's id is its index in its array.
class WorldObjects {
 public:
  struct MobRoutine {
    gtime time    = 0;
    int32_t state = 0;
  };
  struct EffectState {
    Effect eff;
    uint64_t timeUntil = 0;
  };
  struct MobStates {
    std::string scheme;
    // Ascending by time of day.
    std::vector<MobRoutine> routines;
    int32_t curState = 0;
    // The state of the last routine not after t's time of day; before the first, the state
    // carried over from the day before.
    int32_t stateByTime(gtime t) const;
  };

  explicit WorldObjects(World& owner);
  WorldObjects(const WorldObjects&)            = delete;
  WorldObjects& operator=(const WorldObjects&) = delete;
  ~WorldObjects();

  void tick(uint64_t dt, uint64_t dtPlayer);

  // Characters.
  Npc* addNpc(size_t instance, const Vantor::Vec3& at);
  // At its routine point, the next free one near it when that is held; without any, parked at
  // the dead point among the characters without place.
  Npc* addNpc(size_t instance, std::string_view pointName);
  Npc* insertPlayer(std::unique_ptr<Npc>&& npc, std::string_view pointName);
  std::unique_ptr<Npc> takeNpc(const Npc* npc);
  void removeNpc(Npc& npc);
  Npc* findHero() const;
  Npc* findNpcByInstance(size_t instance, size_t n = 0) const;
  uint32_t npcId(const Npc* npc) const;
  Npc* npcById(size_t id) const { return id < npcArr.size() ? npcArr[id].get() : nullptr; }
  size_t npcCount() const { return npcArr.size(); }
  const std::vector<Npc*>& nearNpcs() const { return npcNear; }
  size_t invalidNpcCount() const { return npcInvalid.size(); }
  void detectNpc(const Vantor::Vec3& p, float r, const std::function<void(Npc&)>& fn) const;

  // Items.
  Item* addItem(size_t instance, const Vantor::Vec3& pos, const Vantor::Vec3& dir = {});
  Item* addItem(size_t instance, std::string_view pointName);
  Item* addItem(const skarda::VItem& rec);
  Item* addItemDyn(size_t instance, const Vantor::Matrix4x4& m, size_t ownerNpc);
  std::unique_ptr<Item> takeItem(Item& it);
  void removeItem(Item& it);
  uint32_t itmId(const Item* it) const;
  Item* itmById(size_t id) const { return id < itemArr.size() ? itemArr[id].get() : nullptr; }
  size_t itmCount() const { return itemArr.size(); }
  Item* findItemByInstance(size_t instance, size_t n = 0) const;
  void detectItem(const Vantor::Vec3& p, float r, const std::function<void(Item&)>& fn) const;
  SpaceIndex<Item>& itemIndex() { return items; }

  // Mobs and object trees.
  void addRoot(const skarda::VirtualObject& root, bool startup);
  size_t rootCount() const { return rootVobs.size(); }
  Vob& root(size_t i) const { return *rootVobs[i]; }
  void addInteractive(Interactive* obj) { interactiveObj.push_back(obj); }
  // A destroyed object leaves an empty slot, so the ids of the others (saves refer to them) stay.
  void removeInteractive(const Interactive* obj);
  uint32_t mobsiId(const Interactive* obj) const;
  Interactive* mobsi(size_t id) const { return id < interactiveObj.size() ? interactiveObj[id] : nullptr; }
  size_t mobsiCount() const { return interactiveObj.size(); }
  void invalidateVobIndex();
  void setMobRoutine(gtime time, std::string_view scheme, int32_t state);
  void setMobState(std::string_view scheme, int32_t state);
  // The count of that item class in the first mob whose tag is exactly `tag`; 0 when none is.
  size_t hasItems(std::string_view tag, size_t itemCls) const;
  const std::vector<MobStates>& mobRoutines() const { return routines; }
  // Whether one more runtime object may be made from the level's file; the first refusal
  // is logged.
  bool takeVobBudget();

  // Triggers.
  void addTrigger(AbstractTrigger* t) { triggers.push_back(t); }
  void enableTicks(AbstractTrigger& t);
  void disableTicks(AbstractTrigger& t);
  void enableDefTrigger(AbstractTrigger& t);
  void triggerEvent(const TriggerEvent& e) { triggerEvents.push_back(e); }
  // To every trigger of exactly that name; false when none has it.
  bool execTriggerEvent(const TriggerEvent& e);
  void execDelayedEvents();
  void tickTriggers(uint64_t dt);
  bool triggerOnStart(bool firstTime);
  const std::vector<TriggerEvent>& queuedEvents() const { return triggerEvents; }

  void resetPositionToTA();

  // Projectiles and running effects.
  Bullet& shootBullet(const Item& itm, const Vantor::Vec3& origin);
  size_t bulletCount() const { return bullets.size(); }
  std::list<Bullet>& flyingBullets() { return bullets; }
  void runEffect(Effect&& e);
  std::vector<const Effect*> runningEffects() const;
  // Tells every character and the script that the item left the world, so none keeps it.
  void onItemRemoved(const Item& it);
  // On every character; the running world effects play out their time.
  void stopEffect(const VisualFx& vfx);

  // Passive perceptions: delivered on the next tick to the near characters.
  void sendPassivePerc(Npc& self, Npc* other, Npc* victim, const Item* item, int32_t perc);
  // Offers one message to a character: nothing for the player, the sender, a character that is
  // down or far from the player, beyond the perception's range, or without the other concerned.
  static void passivePerceptionProcess(const PerceptionMsg& msg, Npc& npc, Npc& player);

  // Collision zones switched on; each zone registers and unregisters itself.
  void enableCollizionZone(CollisionZone& z) { collisionZn.push_back(&z); }
  void disableCollizionZone(CollisionZone& z);
  const std::vector<CollisionZone*>& collisionZones() const { return collisionZn; }

  // Developer overlays: every cut-scene camera's own; the boxes of the near characters and of the
  // objects, items and collision zones within 30 m of the eye.
  void marchCsCameras(DbgPainter& p) const;
  void drawVobBoxNpcNear(DbgPainter& p) const;

  void save(Serialize& fout);
  void load(Serialize& fin);

 private:
  void setDeadPlace(Npc& npc);

  World& owner;
  std::vector<CollisionZone*> collisionZn;
  std::vector<std::unique_ptr<Vob>> rootVobs;
  std::vector<Interactive*> interactiveObj;
  SpaceIndex<Item> items;
  std::vector<std::unique_ptr<Item>> itemArr;
  std::vector<MobStates> routines;
  std::list<Bullet> bullets;
  std::vector<EffectState> effects;
  std::vector<std::unique_ptr<Npc>> npcArr;
  std::vector<std::unique_ptr<Npc>> npcInvalid;
  std::vector<std::unique_ptr<Npc>> npcRemoved;
  std::vector<Npc*> npcNear;
  std::vector<AbstractTrigger*> triggers;
  std::vector<AbstractTrigger*> triggersTk;
  std::vector<AbstractTrigger*> triggersDef;
  std::vector<PerceptionMsg> sndPerc;
  std::vector<TriggerEvent> triggerEvents;
  size_t vobBudget   = maxVobsPerTree;
  bool vobBudgetTold = false;

 public:
  // Searches over the registries: the candidates a character may aim at or use, and the loops
  // the worker pool runs.
  enum SearchFlg : uint8_t {
    NoFlg         = 0,
    NoDeath       = 1,
    NoUnconscious = 2,
    NoAngle       = 4,
    NoRay         = 8,
    // Mobs only: just those that take the focus over.
    FcOverride = 16,
  };
  struct SearchOpt {
    float rangeMin            = 0;
    float rangeMax            = 0;
    // Degrees: half the cone around the searcher's heading.
    float azi                 = 0;
    TargetCollect collectAlgo = TARGET_COLLECT_NONE;
    int32_t collectType       = TARGET_TYPE_ALL;
    SearchFlg flags           = NoFlg;
  };

  // The message goes at once to the characters near the player; nothing without a player.
  void sendImmediatePerc(Npc& self, Npc* other, Npc* victim, const Item* item, int32_t perc);
  Npc* findNpcNear(const Npc& searcher, Npc* previous, const SearchOpt& opt);
  Item* findItem(const Npc& searcher, Item* previous, const SearchOpt& opt);
  Interactive* findInteractive(const Npc& searcher, Interactive* previous, const SearchOpt& opt);
  bool testFocusNpc(const Npc& searcher, Npc* candidate, const SearchOpt& opt);
  // The character's own mob when it is of that scheme, else the nearest free one within 10 m.
  Interactive* availableMob(const Npc& npc, std::string_view scheme);
  // Whether some character of the level, weapon drawn, attacks the victim.
  bool isTargeted(const Npc& victim);
  static bool isTargetedBy(const Npc& npc, const Npc& victim);
  void updateAnimation(uint64_t dt);
  bool validateNpc(const Npc* npc) const;
  bool validateItem(const Item* it) const;
  bool validateInteractive(const Interactive* obj) const;

 private:
  template <class T>
  bool testObj(T& candidate, const Npc& searcher, const SearchOpt& opt, float& rlen) const;
  bool testObjRange(const Npc& searcher, float quadDist, const Vantor::Vec3& at, const SearchOpt& opt,
                    float& rlen) const;
};

constexpr WorldObjects::SearchFlg operator|(WorldObjects::SearchFlg a, WorldObjects::SearchFlg b) {
  return WorldObjects::SearchFlg(uint8_t(a) | uint8_t(b));
}
