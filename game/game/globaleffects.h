#pragma once

#include <Vantor/math/basicpoint.h>
#include <Vantor/math/matrix.h>
#include <Vantor/math/rect.h>
#include <Vantor/utility/color.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Vantor {
class Painter;
class Texture2d;
}  // namespace Vantor

class GlobalFx;
class World;

// The effects of one world that act on the whole game rather than at a place: slower game time,
// colour or texture blends over the screen, field-of-view pulses and earthquakes. Script visual
// effects start them by one of four fixed names and hold a handle that ends them.
class GlobalEffects {
 public:
  explicit GlobalEffects(World& owner) : owner(owner) {}

  // One running screen or time effect. Times are the owning world's clock; all ones never ends.
  class Effect {
   public:
    virtual ~Effect() = default;
    // The next tick drops the effect.
    virtual void stop() { timeUntil = 0; }

    uint64_t timeUntil = 0;
    uint64_t timeStart = 0;
    uint64_t timeLen   = 0;
    uint64_t timeLoop  = 0;
  };

  class SlowTime : public Effect {
   public:
    uint64_t mul         = 1000;
    uint64_t div         = 1000;
    uint64_t timeWrldRem = 0;
  };

  class ScreenBlend : public Effect {
   public:
    float loop = 0;
    Vantor::Color cl{1, 1, 1, 1};
    float inout = 0;
    std::vector<const Vantor::Texture2d*> frames;
    size_t fps = 1;
  };

  class Morph : public Effect {
   public:
    float amplitude = 0;
    float speed     = 0;
    float baseX     = 0;
    float baseY     = 0;
  };

  class Quake : public Effect {
   public:
    float first = 0;
    float loop  = 0;
    Vantor::Vec3 off;
    Vantor::Vec3 last;
    uint64_t tLast = 0;
  };

  // Starts the effect named what for len ms of the world clock (0: until stopped). A name that is
  // none of the four, or a quake without its three parameters, gives an empty handle.
  GlobalFx startEffect(std::string_view what, uint64_t len, const std::string* argv, size_t argc);
  GlobalFx create(std::string_view what, const std::string* argv, size_t argc);
  // Ends every effect of the kind a visual effect of that visual name starts, whoever started it.
  void stopEffect(std::string_view visName);

  // Drops the effects that ran out.
  void tick(uint64_t dt);
  // Scales a game time step by every slow-time effect, carrying the remainders.
  void scaleTime(uint64_t& dt);
  void morph(Vantor::Matrix4x4& proj);
  // Writes the latest earthquake offset; untouched when no quake is due for a new one.
  void shake(Vantor::Vec3& out);
  // Paints the running screen blends over the rectangle.
  void scrBlend(Vantor::Painter& p, const Vantor::Rect& rect) const;

  static Vantor::Color parseColor(std::string_view s);
  static Vantor::Vec3 parseVec3(std::string_view s);

  // The alpha factor of a blend at now, and the frame of an animated blend.
  static float blendFade(const ScreenBlend& e, uint64_t now);
  static size_t blendFrame(const ScreenBlend& e, uint64_t now);

  const std::vector<std::shared_ptr<SlowTime>>& slowTimeEffects() const { return timeEff; }
  const std::vector<std::shared_ptr<ScreenBlend>>& screenBlends() const { return scrEff; }
  const std::vector<std::shared_ptr<Morph>>& morphs() const { return morphEff; }
  const std::vector<std::shared_ptr<Quake>>& quakes() const { return quakeEff; }

 private:
  GlobalFx addSlowTime(const std::string* argv, size_t argc);
  GlobalFx addScreenBlend(const std::string* argv, size_t argc);
  GlobalFx addMorphFov(const std::string* argv, size_t argc);
  GlobalFx addEarthQuake(const std::string* argv, size_t argc);
  uint64_t now() const;

  World& owner;
  std::vector<std::shared_ptr<SlowTime>> timeEff;
  std::vector<std::shared_ptr<ScreenBlend>> scrEff;
  std::vector<std::shared_ptr<Morph>> morphEff;
  std::vector<std::shared_ptr<Quake>> quakeEff;
};
