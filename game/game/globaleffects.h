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

  // One running screen or time effect. Times in game ms; a length of all ones never ends.
  class Effect {
   public:
    virtual ~Effect() = default;
    virtual void stop() { ++stops; }

    uint64_t timeUntil = 0;
    uint64_t timeStart = 0;
    uint64_t timeLen   = 0;
    uint64_t timeLoop  = 0;
    size_t stops       = 0;
  };

 private:
  World& owner;
};
