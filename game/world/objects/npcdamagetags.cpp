// The animation events of one character tick: morphs, footsteps, the hit frame, the fight mode and
// the timed item events.
#include "npc.h"

#include "world/world.h"

void Npc::tickAnimationTags() {
  Animation::EvCount ev;
  const bool any = visual.processEvents(owner, lastEventTime, ev);
  visual.processLayers(owner);
  if (!any) return;

  if (ev.groundSounds > 0 && isPlayer() && (walkMode() & WM_Sneak) == 0)
    owner.sendImmediatePerc(*this, *this, *this, PERC_ASSESSQUIETSOUND);
  if (ev.def_opt_frame > 0 && currentTarget != nullptr) commitDamage();
  if (ev.weaponCh != skarda::MdsFightMode::INVALID) implSetFightMode(ev);
  if (!ev.timed.empty()) tickTimedEvt(ev);
}
