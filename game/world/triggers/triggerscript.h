#pragma once

#include "world/triggers/abstracttrigger.h"

#include <skarda/vobs/trigger.h>

#include <string>

// Calls a function of the game script when fired, with no character bound.
class TriggerScript : public AbstractTrigger {
 public:
  TriggerScript(Vob* parent, World& owner, const skarda::VTriggerScript& rec, Flags flags);

  std::string function;

 protected:
  void onTrigger(const TriggerEvent& evt) override;
};
