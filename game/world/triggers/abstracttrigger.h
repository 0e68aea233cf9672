#pragma once

#include "physics/collisionzone.h"
#include "physics/dynamicworld.h"
#include "world/triggers/triggerevent.h"
#include "world/vob.h"

#include <Vantor/math/basicpoint.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Npc;

// Base of the trigger kinds of a level, addressed by object name. It filters the events it is
// sent (enable state, activation count, retrigger and fire delays) and is touched by characters
// walking into its box and by projectiles flying through it.
class AbstractTrigger : public Vob {
 public:
  AbstractTrigger(Vob* parent, World& owner, const skarda::VirtualObject& data, Flags flags);
  ~AbstractTrigger() override;

  std::string_view name() const { return vobName; }
  bool isEnabled() const { return !disabled; }
  bool hasTicksEnabled() const { return ticksEnabled; }
  bool hasDelayedEvents() const { return !delayedEvent.target.empty(); }
  const std::vector<Npc*>& intersections() const { return boxNpc.intersections(); }
  // What the physics layer calls when a projectile crosses the trigger box.
  DynamicWorld::BBoxCallback& boxCallback() { return callback; }
  bool hasProjectileBox() const { return !box.isEmpty(); }

  void enableTicks();
  void disableTicks();

  // Every event addressed to the trigger comes here first.
  void processEvent(const TriggerEvent& e);
  // Releases the waiting event once the clock has reached its barrier.
  void processDelayedEvents();

  void save(Serialize& fout) const override;
  void load(Serialize& fin) override;
  void moveEvent() override;

  virtual void onIntersect(Npc& npc);
  virtual void tick(uint64_t dt);

 protected:
  virtual void onTrigger(const TriggerEvent& evt);
  virtual void onUntrigger(const TriggerEvent& evt);
  virtual void onGotoMsg(const TriggerEvent& evt);

  void implProcessEvent(const TriggerEvent& e);

 private:
  struct Cb : DynamicWorld::BBoxCallback {
    explicit Cb(AbstractTrigger* tg) : tg(tg) {}
    void onCollide(DynamicWorld::BulletBody& b) override;
    AbstractTrigger* tg;
  };

  Cb callback{this};
  DynamicWorld::BBoxBody box;
  CollisionZone boxNpc;

 public:
  // Plain state: the subclasses and the tests read and set it directly.
  Vantor::Vec3 bboxSize;
  Vantor::Vec3 bboxOrigin;

  uint64_t fireDelay          = 0;
  uint64_t retriggerDelay     = 0;
  uint32_t maxActivationCount = 0xFFFFFFFF;
  bool sendUntrigger          = true;
  bool reactToOnTrigger       = true;
  bool reactToOnTouch         = true;
  bool respondToNpc           = true;
  bool respondToPlayer        = true;
  bool respondToObject        = true;

  uint32_t emitCount    = 0;
  bool disabled         = false;
  uint64_t emitTimeLast = 0;
  TriggerEvent delayedEvent;
  bool ticksEnabled = false;
  std::string vobName;
  std::string target;
};
