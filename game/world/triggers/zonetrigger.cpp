#include "zonetrigger.h"

#include "world/world.h"

ZoneTrigger::ZoneTrigger(Vob* parent, World& owner, const skarda::VTriggerChangeLevel& rec, Flags flags)
    : AbstractTrigger(parent, owner, rec, flags), levelName(rec.level_name), startVobName(rec.start_vob) {}

void ZoneTrigger::onIntersect(Npc& npc) {
  // The way out of a level works whatever its enable state or count say.
  if (world.player() == &npc) world.triggerChangeWorld(levelName, startVobName);
}
