#pragma once
#include <skarda/object.h>

namespace skarda {
// The way net and its points. The records read no fields of their own yet.

class WayNet : public Object {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCWayNet;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class WayPoint : public Object {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCWaypoint;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};
}  // namespace skarda
