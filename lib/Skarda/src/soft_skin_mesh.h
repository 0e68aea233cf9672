#pragma once
#include <skarda/bounding_box.h>
#include <skarda/multi_resolution_mesh.h>
#include <skarda/stream.h>
#include <skarda/vecmath.h>

#include <cstdint>
#include <vector>

namespace skarda {
/// One node's influence on a vertex. `node_index` is carried unchecked; consumers bound-check it
/// against `SoftSkinMesh::nodes`.
struct SoftSkinWeightEntry {
  float weight = 0;
  Vec3 position;
  std::uint8_t node_index = 0;
};

struct SoftSkinWedgeNormal {
  Vec3 normal;
  std::uint32_t index = 0;
};

/// A progressive mesh whose vertices are bound to model-hierarchy nodes by weights.
class SoftSkinMesh {
 public:
  MultiResolutionMesh mesh;
  /// One box tree per entry of `nodes`.
  std::vector<OrientedBoundingBox> bboxes;
  std::vector<SoftSkinWedgeNormal> wedge_normals;
  /// One influence list per position of `mesh` as loaded when the weights were read.
  std::vector<std::vector<SoftSkinWeightEntry>> weights;
  /// Hierarchy node indices, carried unchecked.
  std::vector<std::int32_t> nodes;

  /// Reads the chunk sequence up to its END chunk or the end of the stream. Throws `ParserError`
  /// for a broken section and for counts the stream cannot hold.
  void load(Read* r);

 private:
  void read_nodes(Read* r);
};
}  // namespace skarda
