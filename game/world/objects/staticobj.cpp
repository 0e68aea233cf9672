/*
 * Shows a level object through its visual alone and lets that visual play the state animations of
 * a matching scheme. Moves and state changes go through the base class first, then reach the
 * visual.
 */
#include "staticobj.h"

#include "world/world.h"

#include <skarda/world/vob.h>

#include <string>

StaticObj::StaticObj(Vob* parent, World& owner, const skarda::VirtualObject& rec, Flags flags)
    : Vob(parent, owner, rec, flags) {
  visual.setVisual(rec, owner, (flags & Static) != 0);
  visual.setObjMatrix(transform());
  if (rec.visual != nullptr) scheme = rec.visual->name;
}

bool StaticObj::setMobState(std::string_view sc, int32_t st) {
  const bool children = Vob::setMobState(sc, st);
  // An empty scheme matches every object; otherwise the visual's name must begin with it. No match
  // is no failure, so only the base result counts.
  if (!sc.empty() && !std::string_view(scheme).starts_with(sc)) return children;
  // State 1 plays "S_S1".
  const std::string anim = "S_S" + std::to_string(st);
  // Started even when a child refused: the object itself follows the routine either way.
  const bool started = visual.startAnimAndGet(anim, world.tickCount(), false) != nullptr;
  return children && started;
}

void StaticObj::moveEvent() {
  Vob::moveEvent();
  visual.setObjMatrix(transform());
}
