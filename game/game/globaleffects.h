#pragma once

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

 private:
  World& owner;
};
