#pragma once

#include <cstddef>
#include <cstdint>

#include <Vantor/math/rect.h>

namespace Vantor {
class Painter;
}

class World;

// The screen and time effects of one world. No effect starts yet, so there is nothing to blend.
class GlobalEffects {
 public:
  explicit GlobalEffects(World& owner) : owner(owner) {}

  // Paints the running screen blends over the rectangle.
  void scrBlend(Vantor::Painter& p, const Vantor::Rect& rect) const;
  // Drops the effects that ran out; counts the ticks until effects exist.
  void tick(uint64_t /*dt*/) { ++ticks; }

  size_t ticks = 0;

 private:
  World& owner;
};
