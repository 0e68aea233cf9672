#pragma once

#include "world/triggers/abstracttrigger.h"

// A cut-scene camera of the level. This form holds only whether the player may move while it
// runs; the key-frame flight comes with the trigger layer.
class CsCamera : public AbstractTrigger {
 public:
  using AbstractTrigger::AbstractTrigger;
  bool isPlayerMovable() const { return playerMovable; }
  bool playerMovable = false;
};
