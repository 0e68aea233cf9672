/*
 * Passes the script's face animations to the visual, starts and stops effects, and times speech
 * output through a barrier in world ticks.
 */
#include "npc.h"

#include "game/gamescript.h"
#include "graphics/effect.h"
#include "world/objects/item.h"
#include "world/world.h"

#include <skarda/addon/item.h>

#include <algorithm>
#include <utility>

// The character's side of the script's speech and effect calls.

void Npc::setAiOutputBarrier(uint64_t ms, bool overlay) {
  const uint64_t until = owner.tickCount() + ms;
  aiOutputBarrier      = until;
  // An overlay line moves only the barrier; outWaitTime keeps its earlier value.
  if (!overlay) outWaitTime = until;
}

void Npc::startFaceAnim(std::string_view anim, float intensity, uint64_t duration) {
  visual.startFaceAnim(*this, anim, intensity, duration);
}

void Npc::startEffect(Npc& to, const VisualFx& vfx) {
  Effect e(vfx, owner, *this, SpellFxKey::Cast);
  e.setActive(true);
  e.setTarget(&to);
  runEffect(std::move(e));
}

void Npc::stopEffect(const VisualFx& vfx) { visual.stopEffect(vfx); }
