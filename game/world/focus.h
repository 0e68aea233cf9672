#pragma once

#include <Vantor/math/basicpoint.h>

#include <string_view>

class Interactive;
class Item;
class Npc;

// What the player looks at: at most one of a usable object, a character or an item.
class Focus {
 public:
  Focus() = default;
  explicit Focus(Interactive& i) : interactive(&i) {}
  explicit Focus(Npc& n) : npc(&n) {}
  explicit Focus(Item& i) : item(&i) {}

  explicit operator bool() const { return interactive != nullptr || npc != nullptr || item != nullptr; }

  // The name shown over the focused thing and where it is shown; the empty name and the origin
  // without one.
  std::string_view displayName() const;
  Vantor::Vec3 displayPosition() const;

  Interactive* interactive = nullptr;
  Npc* npc                 = nullptr;
  Item* item               = nullptr;
};
