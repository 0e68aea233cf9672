#pragma once
#include <skarda/vecmath.h>

#include <array>
#include <cstdint>
#include <vector>

namespace skarda {
class Read;
class Write;

struct AxisAlignedBoundingBox {
  Vec3 min;
  Vec3 max;

  void load(Read* r);
  void save(Write* w) const;
};

/// An oriented box with its nested boxes. Loading refuses a child count the bytes left cannot
/// hold and nesting deeper than `max_depth`, with a `ParserError` of type "OrientedBoundingBox".
struct OrientedBoundingBox {
  /// Bytes a child takes at least: five vectors and its own child count.
  static constexpr std::size_t min_child_size = 62;
  static constexpr std::size_t max_depth      = 64;

  Vec3 center;
  std::array<Vec3, 3> axes;
  Vec3 half_width;
  std::vector<OrientedBoundingBox> children;

  void load(Read* r);
  void save(Write* w) const;

  /// The axis-aligned box around this box alone (children are not included).
  [[nodiscard]] AxisAlignedBoundingBox as_bbox() const;

 private:
  void load_nested(Read* r, std::size_t depth);
};
}  // namespace skarda
