#pragma once
#include <skarda/object.h>
#include <skarda/vecmath.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace skarda {
/// A named point of the way net.
class WayPoint : public Object {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCWaypoint;

  std::string name;
  std::int32_t water_depth = 0;
  bool under_water         = false;
  Vec3 position;
  Vec3 direction;
  /// Not stored: set by the net for the points of its free-point list.
  bool free_point = false;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

/// The net of way points and the ways between them. Every point is listed once, and both ends of
/// every way are records of `points`.
class WayNet : public Object {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCWayNet;

  std::vector<std::shared_ptr<WayPoint>> points;
  std::vector<std::pair<std::shared_ptr<WayPoint>, std::shared_ptr<WayPoint>>> edges;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  /// Free points and way ends that yield no point are left out; a way with such an end is skipped
  /// with a warning.
  void load(ReadArchive& r, GameVersion version) override;
};
}  // namespace skarda
