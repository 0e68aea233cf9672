#include "npc.h"

#include "game/gamescript.h"
#include "world/objects/item.h"
#include "world/world.h"

#include <skarda/addon/item.h>

#include <algorithm>

// The character's side of the script's speech, model, inventory and routine calls. These keep
// what was asked; the body, animation and inventory layers act on it once they land.

void Npc::setAiOutputBarrier(uint64_t ms, bool overlay) {
  outputBarrierMs      = ms;
  outputBarrierOverlay = overlay;
  ++outputBarrierSets;
}

void Npc::startFaceAnim(std::string_view anim, float intensity, uint64_t duration) {
  faceAnims.push_back({std::string(anim), intensity, duration});
}

void Npc::addRoutine(gtime start, gtime end, ScriptFn callback, std::string_view point) {
  Routine r;
  r.start    = start;
  r.end      = end;
  r.callback = callback;
  r.point    = owner.findPoint(point);
  // A point the level lacks keeps its name, so the routine can still say where it meant to go.
  if (r.point == nullptr) r.fallbackName = point;
  routines.push_back(std::move(r));
}

void Npc::startEffect(Npc& to, const VisualFx& vfx) {
  effectStarts.push_back({&to, &vfx});
}
