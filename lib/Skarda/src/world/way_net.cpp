/*
 * Loads the way net in two passes over the archive: first the free points, then the ways as pairs
 * of ends. Both passes feed one list that keeps points in order of first appearance. With free
 * points A and B and ways A-C and C-B, `points` becomes A, B, C and `edges` gets two pairs.
 */
#include <skarda/archive.h>
#include <skarda/logger.h>
#include <skarda/world/count_limit.h>
#include <skarda/world/way_net.h>

#include <unordered_set>

namespace skarda {
namespace {
constexpr const char* logger_name = "WayNet";
}

void WayPoint::load(ReadArchive& r, GameVersion version) {
  Object::load(r, version);
  name        = r.read_string();
  water_depth = r.read_int();
  under_water = r.read_bool();
  position    = r.read_vec3();
  direction   = r.read_vec3();
}

void WayNet::load(ReadArchive& r, GameVersion version) {
  Object::load(r, version);
  (void)r.read_int();  // net version

  // Identity of what is listed already: a point may be named by many ways but is listed once.
  std::unordered_set<const WayPoint*> listed;
  const auto list = [&](const std::shared_ptr<WayPoint>& point) {
    // Compares addresses, not names, so two records with equal names both stay.
    if (listed.insert(point.get()).second) points.push_back(point);
  };

  const std::int32_t free_count = r.read_int();
  points.reserve(detail::reservable(r, free_count));
  for (detail::EntryLoop loop(r, free_count); loop.next();) {
    auto point = r.read_object<WayPoint>(version);
    if (point == nullptr) continue;
    point->free_point = true;
    list(point);
  }

  const std::int32_t way_count = r.read_int();
  edges.reserve(detail::reservable(r, way_count));
  for (detail::EntryLoop loop(r, way_count); loop.next();) {
    auto left  = r.read_object<WayPoint>(version);
    // Both ends are read before either is tested, so a missing left end does not shift the next
    // way.
    auto right = r.read_object<WayPoint>(version);
    // A lone end of a skipped way is still listed as a point.
    if (left != nullptr) list(left);
    if (right != nullptr) list(right);
    if (left == nullptr || right == nullptr) {
      Logger::log(LogLevel::WARNING, logger_name, "Way %d has an empty end and is skipped",
                  static_cast<int>(loop.index()));
      continue;
    }
    edges.emplace_back(std::move(left), std::move(right));
  }
}
}  // namespace skarda
