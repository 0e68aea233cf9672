/*
 * Forwards both queries to the focused thing; the pointers are tested in the order object,
 * character, item, so an object would win if more than one were set.
 */
#include "focus.h"

#include "world/objects/interactive.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"

std::string_view Focus::displayName() const {
  if (interactive != nullptr) return interactive->displayName();
  if (npc != nullptr) return npc->displayName();
  if (item != nullptr) return item->displayName();
  return {};
}

Vantor::Vec3 Focus::displayPosition() const {
  if (interactive != nullptr) return interactive->displayPosition();
  if (npc != nullptr) return npc->displayPosition();
  if (item != nullptr) return item->displayPosition();
  return {};
}
