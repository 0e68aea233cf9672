#pragma once
#include <skarda/bounding_box.h>
#include <skarda/chunk_types.h>
#include <skarda/stream.h>
#include <skarda/vecmath.h>

#include <cstdint>
#include <string>
#include <vector>

namespace skarda {
constexpr std::uint32_t BSP_VERSION_FIRST  = 0x02090000;
constexpr std::uint32_t BSP_VERSION_SECOND = 0x04090000;

enum class BspTreeType : std::uint32_t {
  INDOOR  = 0,
  OUTDOOR = 1,

  indoor  = INDOOR,
  outdoor = OUTDOOR,
};

struct BspNode {
  /// The normal in x, y, z and the distance in w.
  Vec4 plane;
  AxisAlignedBoundingBox bbox;
  /// The node's range in `BspTree::polygon_indices`.
  std::uint32_t polygon_index = 0;
  std::uint32_t polygon_count = 0;
  /// Positions in `BspTree::nodes`, -1 for none.
  std::int32_t front_index  = -1;
  std::int32_t back_index   = -1;
  std::int32_t parent_index = -1;
  std::uint8_t lod          = 0;
};

/// A room of an indoor world.
struct BspSector {
  std::string name;
  /// Leaf numbers: positions in `BspTree::leaf_node_indices`.
  std::vector<std::uint32_t> node_indices;
  std::vector<std::uint32_t> portal_polygon_indices;
};

/// The binary space partition over a world's mesh.
class BspTree {
 public:
  BspTreeType mode = BspTreeType::INDOOR;
  std::vector<std::uint32_t> polygon_indices;
  /// The polygons the leaves cover, ascending, repeats kept: the mesh reader searches it.
  std::vector<std::uint32_t> leaf_polygons;
  std::vector<Vec3> light_points;
  std::vector<BspSector> sectors;
  std::vector<std::uint32_t> portal_polygon_indices;
  /// Depth first, each front subtree before its back subtree.
  std::vector<BspNode> nodes;
  std::vector<std::uint64_t> leaf_node_indices;

  /// Reads the chunks from the current position up to the end chunk or the end of the stream.
  /// `version` is that of the world's mesh section: only 0x02090000 stores a level byte per inner
  /// node. Lists sized from a count the stream cannot hold throw `ParserError`; leaf ranges beyond
  /// `polygon_indices` are clipped with a warning.
  void load(Read* r, std::uint32_t version);

 private:
  void read_polygons(Read* r);
  void read_tree(Read* r, std::uint32_t version);
  void read_nodes(Read* r, std::uint32_t node_count, std::uint32_t version);
  void read_light(Read* r);
  void read_outdoors(Read* r);
  void gather_leaf_polygons();
};
}  // namespace skarda
