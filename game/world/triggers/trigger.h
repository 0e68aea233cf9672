#pragma once

#include "world/triggers/abstracttrigger.h"

// Passes a firing on to its target, whatever fired it, on the next tick.
class Trigger : public AbstractTrigger {
 public:
  using AbstractTrigger::AbstractTrigger;

 protected:
  void onTrigger(const TriggerEvent& evt) override;
};
