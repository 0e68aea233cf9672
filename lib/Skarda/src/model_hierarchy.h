#pragma once
#include <skarda/bounding_box.h>
#include <skarda/date.h>
#include <skarda/stream.h>
#include <skarda/vecmath.h>

#include <cstdint>
#include <string>
#include <vector>

namespace skarda {
struct ModelHierarchyNode {
  /// Index of the parent in `ModelHierarchy::nodes`, -1 for a root; carried unchecked, so
  /// consumers bound-check it.
  std::int16_t parent_index = 0;
  std::string name;
  /// Rest transform relative to the parent, column-major.
  Mat4 transform;
};

/// The skeleton of an animated model (MDH files, and the front of every MDL file).
class ModelHierarchy {
 public:
  std::vector<ModelHierarchyNode> nodes;
  AxisAlignedBoundingBox bbox;
  AxisAlignedBoundingBox collision_bbox;
  Vec3 root_translation;
  std::uint32_t checksum = 0;
  Date source_date;
  std::string source_path;

  /// Reads chunks up to END or the end of the stream. Throws only `ParserError` for a node count
  /// the stream cannot hold.
  void load(Read* r);
};
}  // namespace skarda
