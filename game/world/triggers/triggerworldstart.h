#pragma once

#include "world/triggers/abstracttrigger.h"

#include <skarda/vobs/trigger.h>

// Fires its target when the level starts: only on the first entry, or on every start and on
// trigger and touch messages too.
class TriggerWorldStart : public AbstractTrigger {
 public:
  TriggerWorldStart(Vob* parent, World& owner, const skarda::VTriggerWorldStart& rec, Flags flags);

  bool fireOnlyFirstTime = false;

 protected:
  void onTrigger(const TriggerEvent& evt) override;
};
