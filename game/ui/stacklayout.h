#pragma once

#include <Vantor/ui/layout.h>

// Lays every child over the owner's whole area, so the game's screens lie on top of each other.
class StackLayout : public Vantor::Layout {
 public:
  void applyLayout() override;
};
