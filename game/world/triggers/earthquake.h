#pragma once

#include "world/triggers/abstracttrigger.h"

// A shaking of the camera; only noted when fired for now.
class Earthquake : public AbstractTrigger {
 public:
  using AbstractTrigger::AbstractTrigger;

 protected:
  void onTrigger(const TriggerEvent& evt) override;
};
