#pragma once

#include "world/triggers/abstracttrigger.h"

#include <skarda/vobs/misc.h>

// Turns a trigger or untrigger message into another kind of message for its target.
class MessageFilter : public AbstractTrigger {
 public:
  MessageFilter(Vob* parent, World& owner, const skarda::VMessageFilter& rec, Flags flags);

  skarda::MessageFilterAction onUntriggerA = skarda::MessageFilterAction::NONE;
  skarda::MessageFilterAction onTriggerA   = skarda::MessageFilterAction::NONE;

 protected:
  void onTrigger(const TriggerEvent&) override { exec(onTriggerA); }
  void onUntrigger(const TriggerEvent&) override { exec(onUntriggerA); }

 private:
  void exec(skarda::MessageFilterAction a);
};
