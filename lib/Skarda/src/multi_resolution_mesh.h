#pragma once
#include <skarda/bounding_box.h>
#include <skarda/material.h>
#include <skarda/stream.h>
#include <skarda/vecmath.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace skarda {
struct MeshTriangle {
  std::array<std::uint16_t, 3> wedges{};
};

/// A triangle corner. `index` names a position of the mesh and is carried unchecked.
struct MeshWedge {
  Vec3 normal;
  Vec2 texture;
  std::uint16_t index = 0;
};

struct MeshPlane {
  float distance = 0;
  Vec3 normal;
};

struct MeshTriangleEdge {
  std::array<std::uint16_t, 3> edges{};
};

struct MeshEdge {
  std::array<std::uint16_t, 2> edges{};
};

/// Where one array lies: an absolute stream position and an element count.
struct MeshSection {
  std::size_t offset = 0;
  std::uint32_t size = 0;
};

/// The table of one sub-mesh's arrays, in stored order.
struct SubMeshSection {
  MeshSection triangles;
  MeshSection wedges;
  MeshSection colors;
  MeshSection triangle_plane_indices;
  MeshSection triangle_planes;
  MeshSection wedge_map;
  MeshSection vertex_updates;
  MeshSection triangle_edges;
  MeshSection edges;
  MeshSection edge_scores;
};

/// One material's part of a progressive mesh. Wedge and plane indices are carried unchecked.
struct SubMesh {
  Material mat;
  std::vector<MeshTriangle> triangles;
  std::vector<MeshWedge> wedges;
  std::vector<float> colors;
  std::vector<std::uint16_t> triangle_plane_indices;
  std::vector<MeshPlane> triangle_planes;
  std::vector<MeshTriangleEdge> triangle_edges;
  std::vector<MeshEdge> edges;
  std::vector<float> edge_scores;
  std::vector<std::uint16_t> wedge_map;

  /// Reads the arrays from the absolute positions of `map` (`vertex_updates` is not read). Throws
  /// `ParserError("MultiResolutionMesh", ...)` for a count the bytes after its offset cannot hold.
  void load(Read* r, const SubMeshSection& map);
};

/// The progressive mesh, stand-alone (MRM files) or as the section embedded in soft-skin, morph
/// and model meshes.
class MultiResolutionMesh {
 public:
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<SubMesh> sub_meshes;
  std::vector<Material> materials;
  std::uint8_t alpha_test = true;
  AxisAlignedBoundingBox bbox;
  OrientedBoundingBox obbox;

  /// A stand-alone file: reads the MESH chunk's section, skips other chunks, stops at END.
  void load(Read* r);
  /// One section from the current position; leaves `r` just after its trailing bytes. Throws
  /// `ParserError` for a broken material archive and for counts or offsets the stream cannot back.
  void load_from_section(Read* r);
};
}  // namespace skarda
