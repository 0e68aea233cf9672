#pragma once

#include <Vantor/math/basicpoint.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace skarda {
struct Color;
}

// The CPU record of one point light (and of the sky's sun, which uses only the direction and the
// colour). Range and colour may run through lists of keys; `update` moves them to a point in time.
class LightSource {
 public:
  LightSource() = default;

  void setDir(const Vantor::Vec3& d);
  void setDir(float x, float y, float z) { setDir(Vantor::Vec3(x, y, z)); }
  const Vantor::Vec3& dir() const { return ldir; }

  void setPosition(const Vantor::Vec3& p) { pos = p; }
  const Vantor::Vec3& position() const { return pos; }

  void setColor(const Vantor::Vec3& c);
  void setColor(const std::vector<Vantor::Vec3>& keys, float fps, bool smooth);
  void setColor(const std::vector<skarda::Color>& keys, float fps, bool smooth);
  void setColor(const std::vector<uint32_t>& keys, float fps, bool smooth);
  const Vantor::Vec3& color() const { return clr; }
  const Vantor::Vec3& currentColor() const { return curClr; }

  void setRange(float r);
  void setRange(const std::vector<float>& keys, float base, float fps, bool smooth);
  float range() const { return rgn; }
  float currentRange() const { return curRgn; }

  void setEnabled(bool e) { enable = e; }
  bool isEnabled() const { return enable; }
  bool isDynamic() const { return rangeAniFPSInv != 0 || colorAniListFpsInv != 0; }

  void setTimeOffset(uint64_t t) { timeOff = t; }
  uint64_t timeOffset() const { return timeOff; }

  void update(uint64_t time);
  uint64_t effectPrefferedTime() const;

  void setDebugName(std::string_view) {}
  std::string debugName() const { return {}; }

  // Milliseconds per key of an animation at `fps` keys a second; 0 (no animation) when the rate
  // gives no finite positive period, so that a broken preset cannot divide by zero.
  static uint64_t periodOf(float fps);

  Vantor::Vec3 ldir;
  Vantor::Vec3 clr;
  Vantor::Vec3 pos;
  float rgn        = 0;
  uint64_t timeOff = 0;

  std::vector<float> rangeAniScale;
  uint64_t rangeAniFPSInv = 0;
  bool rangeSmooth        = false;

  std::vector<Vantor::Vec3> colorAniList;
  uint64_t colorAniListFpsInv = 0;
  bool colorSmooth            = false;

  Vantor::Vec3 curClr;
  float curRgn = 0;
  bool enable  = true;

 private:
  void setColorKeys(std::vector<Vantor::Vec3>&& keys, float fps, bool smooth);
};
