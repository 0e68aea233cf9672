#pragma once

#include "world/triggers/abstracttrigger.h"

#include <skarda/vobs/misc.h>

// A volume that hurts the characters standing in it, once per damage type every repeat delay.
class TouchDamage : public AbstractTrigger {
 public:
  TouchDamage(Vob* parent, World& owner, const skarda::VTouchDamage& rec, Flags flags);

  void onIntersect(Npc& npc) override;
  void tick(uint64_t dt) override;
  void takeDamage(Npc& npc, int value, int protection);

  uint64_t repeatTimeout = 0;
  bool barrier = false, blunt = false, edge = false, fire = false, fly = false, magic = false, point = false,
       fall = false;
  float damage         = 0;
  float repeatDelaySec = 0;

 protected:
  void onTrigger(const TriggerEvent&) override {}
};
