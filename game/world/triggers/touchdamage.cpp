#include "touchdamage.h"

#include "world/objects/npc.h"
#include "world/triggers/triggertime.h"
#include "world/world.h"

#include <skarda/addon/npc.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// The damage as a whole number; a damaged file's NaN or huge value stays in range.
int wholeDamage(float d) {
  if (!(d > 0)) return 0;
  if (d >= float(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return int(d);
}
}  // namespace

TouchDamage::TouchDamage(Vob* parent, World& owner, const skarda::VTouchDamage& rec, Flags flags)
    : AbstractTrigger(parent, owner, rec, flags),
      barrier(rec.barrier),
      blunt(rec.blunt),
      edge(rec.edge),
      fire(rec.fire),
      fly(rec.fly),
      magic(rec.magic),
      point(rec.point),
      fall(rec.fall),
      damage(rec.damage),
      repeatDelaySec(rec.repeat_delay_sec) {}

void TouchDamage::onIntersect(Npc& npc) {
  AbstractTrigger::onIntersect(npc);
  enableTicks();
}

void TouchDamage::takeDamage(Npc& npc, int value, int protection) {
  // A negative protection is immunity to that kind of damage.
  if (protection < 0) return;
  npc.changeAttribute(ATR_HITPOINTS, -std::max(0, value - protection), false);
}

void TouchDamage::tick(uint64_t) {
  const uint64_t now = world.tickCount();
  if (now < repeatTimeout) return;
  const bool types[8] = {barrier, blunt, edge, fire, fly, magic, point, fall};
  const int value     = wholeDamage(damage);
  // Copied: a hit may change who stands inside.
  const std::vector<Npc*> inside = intersections();
  for (Npc* npc : inside) {
    if (npc == nullptr || npc->hnpc == nullptr) continue;
    for (size_t k = 0; k < 8; ++k)
      if (types[k]) takeDamage(*npc, value, npc->hnpc->protection[k]);
  }
  repeatTimeout = saturatingAdd(now, msFromSeconds(repeatDelaySec));
  if (inside.empty()) disableTicks();
}
