#pragma once

#include <Vantor/math/basicpoint.h>

#include <cstdint>
#include <string>
#include <string_view>

// A named point of the world: a way point, a free point where characters stand or work, or a
// start point where the player may enter.
class WayPoint {
 public:
  WayPoint() = default;
  // A free point facing nowhere.
  WayPoint(const Vantor::Vec3& pos, std::string_view name);
  WayPoint(const Vantor::Vec3& pos, const Vantor::Vec3& dir, std::string_view name, bool isFp);

  bool isFreePoint() const { return freePoint; }
  const Vantor::Vec3& position() const { return pos; }
  const Vantor::Vec3& direction() const { return dir; }
  // False for an empty n; otherwise the exact name, or with inexact any name containing n.
  bool checkName(std::string_view n, bool inexact) const;

  Vantor::Vec3 pos;
  Vantor::Vec3 dir;
  bool freePoint = false;
  // Upper case, as the world file's names are compared.
  std::string name;
  // The number of characters holding the point (FpLock); changes while the point is constant.
  mutable uint32_t useCount = 0;
};
