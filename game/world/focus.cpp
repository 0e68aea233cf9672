#include "focus.h"

#include "world/objects/npc.h"

std::string_view Focus::displayName() const {
  // Usable objects and items carry no names yet; a character shows its first script name.
  if (interactive != nullptr || npc == nullptr) return {};
  return npc->displayName();
}

Vantor::Vec3 Focus::displayPosition() const {
  if (interactive != nullptr || npc == nullptr) return {};
  return npc->displayPosition();
}
