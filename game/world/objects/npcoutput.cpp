#include "npc.h"

#include "game/gamescript.h"
#include "graphics/effect.h"
#include "world/objects/item.h"
#include "world/world.h"

#include <skarda/addon/item.h>

#include <algorithm>
#include <utility>

// The character's side of the script's speech, model, inventory and routine calls. These keep
// what was asked; the body, animation and inventory layers act on it once they land.

void Npc::setAiOutputBarrier(uint64_t ms, bool overlay) {
  const uint64_t until = owner.tickCount() + ms;
  aiOutputBarrier      = until;
  if (!overlay) outWaitTime = until;
  outputBarrierMs      = ms;
  outputBarrierOverlay = overlay;
  ++outputBarrierSets;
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
