/*
 * Builds named points, with the name in upper case, and records one-way connections between them.
 */
#include "waypoint.h"

#include <skarda/world/way_net.h>

#include <cmath>

std::string WayPoint::upperCase(std::string_view n) {
  std::string s(n);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// groundPos copies the member pos, which is declared before it and so already set; it stands until
// buildIndex finds the ground.
WayPoint::WayPoint(const skarda::WayPoint& rec)
    : pos(rec.position.x, rec.position.y, rec.position.z),
      groundPos(pos),
      dir(rec.direction.x, rec.direction.y, rec.direction.z),
      underWater(rec.under_water),
      name(upperCase(rec.name)) {}

WayPoint::WayPoint(const Vantor::Vec3& pos, std::string_view name)
    : pos(pos), groundPos(pos), freePoint(true), name(upperCase(name)) {}

WayPoint::WayPoint(const Vantor::Vec3& pos, const Vantor::Vec3& dir, std::string_view name, bool isFp)
    : pos(pos), groundPos(pos), dir(dir), freePoint(isFp), name(upperCase(name)) {}

bool WayPoint::checkName(std::string_view n, bool inexact) const {
  // An empty n is contained in any name and would match every point.
  if (n.empty()) return false;
  if (name == n) return true;
  return inexact && name.find(n) != std::string::npos;
}

// Adds one direction only; buildIndex calls it from both ends.
void WayPoint::connect(WayPoint& w) {
  // Truncated in double: a float product could round a 0.99 cm gap up to 1.
  const double dx = double(w.pos.x) - pos.x, dy = double(w.pos.y) - pos.y, dz = double(w.pos.z) - pos.z;
  const double d  = std::sqrt(dx * dx + dy * dy + dz * dz);
  const int32_t len = d >= 2147483647.0 ? 2147483647 : int32_t(d);
  if (len == 0) return;
  conn.push_back({&w, len});
}

bool WayPoint::hasLadderConn(const WayPoint* w) const {
  // Two points without a ladder would compare equal, hence the null test.
  return w != nullptr && w->ladder != nullptr && w->ladder == ladder;
}
