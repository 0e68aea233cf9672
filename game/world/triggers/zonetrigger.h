#pragma once

#include "world/triggers/abstracttrigger.h"

#include <skarda/vobs/trigger.h>

#include <string>

// Sends the player to another level on every entry into its volume.
class ZoneTrigger : public AbstractTrigger {
 public:
  ZoneTrigger(Vob* parent, World& owner, const skarda::VTriggerChangeLevel& rec, Flags flags);

  void onIntersect(Npc& npc) override;

  std::string levelName;
  std::string startVobName;
};
