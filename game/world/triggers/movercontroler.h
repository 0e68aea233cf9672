/*
 * Keeps the message kind and key that a firing passes on to the mover named by target; an
 * untrigger has no effect here.
 */
#pragma once

#include "world/triggers/abstracttrigger.h"

#include <skarda/vobs/misc.h>

// Sends its mover a key-move message when fired.
class MoverControler : public AbstractTrigger {
 public:
  MoverControler(Vob* parent, World& owner, const skarda::VMoverController& rec, Flags flags);

  skarda::MoverMessageType message = skarda::MoverMessageType::FIXED_DIRECT;
  uint32_t key                     = 0;

 protected:
  void onTrigger(const TriggerEvent& evt) override;
  void onUntrigger(const TriggerEvent&) override {}
};
