#include "waypoint.h"

namespace {
std::string upperCase(std::string_view n) {
  std::string s(n);
  // Byte by byte in the C locale: only ASCII letters change.
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}
}  // namespace

WayPoint::WayPoint(const Vantor::Vec3& pos, std::string_view name)
    : pos(pos), freePoint(true), name(upperCase(name)) {}

WayPoint::WayPoint(const Vantor::Vec3& pos, const Vantor::Vec3& dir, std::string_view name, bool isFp)
    : pos(pos), dir(dir), freePoint(isFp), name(upperCase(name)) {}

bool WayPoint::checkName(std::string_view n, bool inexact) const {
  if (n.empty()) return false;
  if (name == n) return true;
  return inexact && name.find(n) != std::string::npos;
}
