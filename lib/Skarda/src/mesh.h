#pragma once
#include <skarda/bounding_box.h>
#include <skarda/date.h>
#include <skarda/material.h>
#include <skarda/stream.h>
#include <skarda/texture.h>
#include <skarda/vecmath.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace skarda {
constexpr std::uint16_t MESH_VERSION_Q1 = 9;
constexpr std::uint16_t MESH_VERSION_Q2 = 265;

struct VertexFeature {
  Vec2 texture;
  std::uint32_t light = 0;
  Vec3 normal;
};
static_assert(sizeof(VertexFeature) == 24, "features are read as they lie");

struct LightMap {
  /// May be null: a shared-texture index the chunk cannot back leaves the light map without image.
  std::shared_ptr<Texture> image;
  std::array<Vec3, 2> normals;
  Vec3 origin;
};

struct PolygonFlagSet {
  std::uint8_t is_portal : 2          = 0;
  std::uint8_t is_occluder : 1        = 0;
  std::uint8_t is_sector : 1          = 0;
  std::uint8_t should_relight : 1     = 0;
  std::uint8_t is_outdoor : 1         = 0;
  std::uint8_t is_ghost_occluder : 1  = 0;
  std::uint8_t is_dynamically_lit : 1 = 0;
  std::int16_t sector_index           = 0;
  std::uint8_t is_lod : 1             = 0;
  std::uint8_t normal_axis : 2        = 0;

  bool operator==(const PolygonFlagSet& other) const;
};

/// One convex polygon as stored. Its material and light-map indices are carried unchecked;
/// consumers bound-check them against `Mesh::materials` and `Mesh::lightmaps` (-1 is common).
struct Polygon {
  std::uint32_t material = 0;
  std::int32_t lightmap  = 0;
  PolygonFlagSet flags;
  std::size_t index_count  = 0;
  std::size_t index_offset = 0;
  float plane_distance     = 0;
  Vec3 plane_normal;
};

/// The triangle list: three vertex and feature indices per triangle, one material, light map and
/// flag set per triangle, all in the same order. Indices are carried as stored.
struct PolygonList {
  std::vector<std::uint32_t> material_indices;
  std::vector<std::int32_t> lightmap_indices;
  std::vector<std::uint32_t> feature_indices;
  std::vector<std::uint32_t> vertex_indices;
  std::vector<PolygonFlagSet> flags;
};

/// The static polygon mesh of MSH files, including the mesh of a world. Vertex and feature indices
/// of the corners are carried unchecked; consumers bound-check them.
class Mesh {
 public:
  Date date;
  std::string name;
  AxisAlignedBoundingBox bbox;
  OrientedBoundingBox obb;
  std::vector<Material> materials;
  std::vector<Vec3> vertices;
  std::vector<VertexFeature> features;
  std::vector<LightMap> lightmaps;
  std::vector<Polygon> geometry;
  std::vector<std::uint32_t> polygon_vertex_indices;
  std::vector<std::uint32_t> polygon_feature_indices;
  PolygonList polygons;

  /// Reads one MSH stream from the current position; `polygons` stays as it was. Wide (32-bit)
  /// corner vertex indices are read by version-265 meshes always and by older ones when forced.
  /// Throws `ParserError` for broken materials or textures and for counts the stream cannot hold.
  void load(Read* r, bool force_wide_indices = false);
  /// The world form: loads, then triangulates the listed polygons.
  void load(Read* r, const std::vector<std::uint32_t>& leaf_polygons, bool force_wide_indices = false);

  /// Appends a fan of triangles for every polygon whose index is in `leaf_polygons` (sorted
  /// ascending) that is drawable: at least 3 corners, no portal, neither outdoor nor ghost occluder.
  void triangulate(const std::vector<std::uint32_t>& leaf_polygons);

 private:
  void read_materials(Read* r);
  void read_lightmaps(Read* r);
  void read_shared_lightmaps(Read* r);
  void read_polygons(Read* r, std::uint16_t version, bool force_wide_indices);
};
}  // namespace skarda
