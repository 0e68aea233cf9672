/*
 * Turns a start message into a T_Trigger for its target; with fireOnlyFirstTime set, it drops all
 * but T_StartupFirstTime, so T_Startup too.
 */
#include "triggerworldstart.h"

#include "world/world.h"

TriggerWorldStart::TriggerWorldStart(Vob* parent, World& owner, const skarda::VTriggerWorldStart& rec, Flags flags)
    : AbstractTrigger(parent, owner, rec, flags), fireOnlyFirstTime(rec.fire_once) {
  target = rec.target;
}

void TriggerWorldStart::onTrigger(const TriggerEvent& evt) {
  if (fireOnlyFirstTime && evt.type != TriggerEvent::T_StartupFirstTime) return;
  world.execTriggerEvent(TriggerEvent(target, vobName, TriggerEvent::T_Trigger));
}
