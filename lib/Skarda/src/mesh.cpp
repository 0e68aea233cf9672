/*
 * Loads a mesh from its chunks and can turn its polygons into flat triangle lists for drawing. The
 * chunk loop sends each chunk to a reader that fills the mesh's vectors; polygons keep only an
 * offset and a count, while their corners go into two shared index arrays. Triangulation is a
 * separate pass over that stored geometry, run only by the overload that takes leaf polygons.
 * Element counts are checked against the stream before memory is reserved for them.
 */
#include <skarda/archive.h>
#include <skarda/count_check.h>
#include <skarda/errors.h>
#include <skarda/logger.h>
#include <skarda/mesh.h>
#include <skarda/proto.h>

#include <algorithm>
#include <cstring>

namespace skarda {
namespace {
constexpr const char* logger_name = "Mesh";

/// Bytes an embedded material takes at least: its class name alone is eleven.
constexpr std::size_t min_material_size = 16;
/// Bytes a texture takes at least: the ZTEX header.
constexpr std::size_t min_texture_size = 36;
// The origin and two normals: three vectors of 12 bytes each.
constexpr std::size_t lightmap_vectors_size = 36;

// Copies the bytes out because record fields sit at odd offsets, such as the sector index at 21,
// where a cast pointer would be a misaligned access.
template <typename T>
T take(const unsigned char* at) {
  T value;
  std::memcpy(&value, at, sizeof(T));
  return value;
}

// The low two bits form one portal value and the other six are single flags. For example, 0x25
// gives portal 1, occluder 1 and outdoor 1, with the rest 0.
PolygonFlagSet flags_of_q2(std::uint8_t b) {
  PolygonFlagSet f;
  f.is_portal          = b & 0x03;
  f.is_occluder        = (b >> 2) & 1;
  f.is_sector          = (b >> 3) & 1;
  f.should_relight     = (b >> 4) & 1;
  f.is_outdoor         = (b >> 5) & 1;
  f.is_ghost_occluder  = (b >> 6) & 1;
  f.is_dynamically_lit = (b >> 7) & 1;
  return f;
}

// The older layout differs at bit 4, which is is_lod here and should_relight in the other, and its
// normal_axis straddles both bytes: it becomes 1 when bit 7 of b0 or bit 0 of b1 is set.
PolygonFlagSet flags_of_q1(std::uint8_t b0, std::uint8_t b1) {
  PolygonFlagSet f;
  f.is_portal         = b0 & 0x03;
  f.is_occluder       = (b0 >> 2) & 1;
  f.is_sector         = (b0 >> 3) & 1;
  f.is_lod            = (b0 >> 4) & 1;
  f.is_outdoor        = (b0 >> 5) & 1;
  f.is_ghost_occluder = (b0 >> 6) & 1;
  f.normal_axis       = ((b0 & 0x80) != 0 || (b1 & 0x01) != 0) ? 1 : 0;
  return f;
}

// The minimum of three corners also protects triangulate, where index_count - 2 would wrap around
// for smaller counts.
bool is_drawable(const Polygon& p) {
  return p.index_count >= 3 && p.flags.is_portal == 0 && p.flags.is_outdoor == 0 && p.flags.is_ghost_occluder == 0;
}

// A binary search, so the list must be sorted in ascending order; in an unsorted one, polygons
// that are present can be missed.
bool is_listed(const std::vector<std::uint32_t>& list, std::uint32_t i) {
  const auto at = std::lower_bound(list.begin(), list.end(), i);
  return at != list.end() && *at == i;
}

std::shared_ptr<Texture> read_texture(Read* r) {
  auto texture = std::make_shared<Texture>();
  texture->load(r);
  return texture;
}

LightMap read_lightmap_vectors(Read* r) {
  LightMap lm;
  lm.origin     = r->read_vec3();
  lm.normals[0] = r->read_vec3();
  lm.normals[1] = r->read_vec3();
  return lm;
}
}  // namespace

bool PolygonFlagSet::operator==(const PolygonFlagSet& o) const {
  return is_portal == o.is_portal && is_occluder == o.is_occluder && is_sector == o.is_sector &&
         should_relight == o.should_relight && is_outdoor == o.is_outdoor &&
         is_ghost_occluder == o.is_ghost_occluder && is_dynamically_lit == o.is_dynamically_lit &&
         sector_index == o.sector_index && is_lod == o.is_lod && normal_axis == o.normal_axis;
}

void Mesh::load(Read* r, bool force_wide_indices) {
  // Outlives the single chunk because POLYGONS needs the version that MARKER read. The marker
  // therefore has to come first; with version still 0 the polygons would be read in the older
  // layout.
  std::uint16_t version = 0;
  proto::read_chunked<MeshChunkType>(r, logger_name, [&](Read* c, MeshChunkType type) {
    switch (type) {
      case MeshChunkType::MARKER:
        version = c->read_ushort();
        date.load(c);
        name = c->read_line(false);
        break;
      case MeshChunkType::BBOX:
        bbox.load(c);
        obb.load(c);
        break;
      case MeshChunkType::MATERIAL:
        read_materials(c);
        break;
      case MeshChunkType::LIGHTMAPS:
        read_lightmaps(c);
        break;
      case MeshChunkType::LIGHTMAPS_SHARED:
        read_shared_lightmaps(c);
        break;
      case MeshChunkType::VERTICES: {
        const std::uint32_t count = c->read_uint();
        detail::check_count(c, logger_name, "vertex", count, sizeof(Vec3));
        vertices.resize(count);
        detail::read_elements(c, vertices.data(), count);
        break;
      }
      case MeshChunkType::FEATURES: {
        const std::uint32_t count = c->read_uint();
        detail::check_count(c, logger_name, "feature", count, sizeof(VertexFeature));
        features.resize(count);
        detail::read_elements(c, features.data(), count);
        break;
      }
      case MeshChunkType::POLYGONS:
        read_polygons(c, version, force_wide_indices);
        break;
      case MeshChunkType::END:
        return true;
    }
    return false;
  });
}

void Mesh::load(Read* r, const std::vector<std::uint32_t>& leaf_polygons, bool force_wide_indices) {
  // The geometry must be loaded first, since triangulate works only on the stored polygons and
  // their index arrays.
  load(r, force_wide_indices);
  triangulate(leaf_polygons);
}

void Mesh::read_materials(Read* r) {
  // The archive is opened on the same stream before the count is read, and all materials then come
  // through this one archive, so these steps cannot be swapped.
  const auto archive        = ReadArchive::from(r);
  const std::uint32_t count = r->read_uint();
  detail::check_count(r, logger_name, "material", count, min_material_size);
  materials.resize(count);
  for (auto& material : materials) material.load(*archive);
}

void Mesh::read_lightmaps(Read* r) {
  const std::uint32_t count = r->read_uint();
  detail::check_count(r, logger_name, "light map", count, lightmap_vectors_size + min_texture_size);
  lightmaps.reserve(lightmaps.size() + count);
  for (std::uint32_t i = 0; i < count; ++i) {
    LightMap lm = read_lightmap_vectors(r);
    lm.image    = read_texture(r);
    lightmaps.push_back(std::move(lm));
  }
}

void Mesh::read_shared_lightmaps(Read* r) {
  // The textures come first and the light maps refer to them by index, so several light maps can
  // share one Texture through its shared_ptr.
  const std::uint32_t texture_count = r->read_uint();
  detail::check_count(r, logger_name, "light-map texture", texture_count, min_texture_size);
  std::vector<std::shared_ptr<Texture>> textures;
  textures.reserve(texture_count);
  for (std::uint32_t i = 0; i < texture_count; ++i) textures.push_back(read_texture(r));

  const std::uint32_t count = r->read_uint();
  detail::check_count(r, logger_name, "light map", count, lightmap_vectors_size + 4);
  lightmaps.reserve(lightmaps.size() + count);
  for (std::uint32_t i = 0; i < count; ++i) {
    LightMap lm               = read_lightmap_vectors(r);
    const std::uint32_t index = r->read_uint();
    if (index < textures.size()) {
      lm.image = textures[index];
    } else {
      Logger::log(LogLevel::ERROR, logger_name, "light map %u names texture %u of %u; left without image", i, index,
                  texture_count);
    }
    // Added even without an image, so that later light maps keep the positions by which polygons
    // refer to them.
    lightmaps.push_back(std::move(lm));
  }
}

void Mesh::read_polygons(Read* r, std::uint16_t version, bool force_wide_indices) {
  const bool q2               = version == MESH_VERSION_Q2;
  const bool wide             = q2 || force_wide_indices;
  // Both heads start with 20 bytes: material 2, light map 2, plane distance 4 and normal 12. The
  // newer one adds 1 flag byte, the older one 2; then come the sector index, 2 bytes, and the
  // corner count, 1 byte.
  const std::size_t head_size = q2 ? 24 : 25;
  // A corner is a vertex index of 4 or 2 bytes and a feature index of 4. A triangle in the older
  // narrow form thus takes 25 + 3 * 6 = 43 bytes.
  const std::size_t corner    = wide ? 8 : 6;

  const std::uint32_t count = r->read_uint();
  detail::check_count(r, logger_name, "polygon", count, head_size);
  geometry.resize(count);
  polygon_vertex_indices.reserve(polygon_vertex_indices.size() + std::size_t(count) * 3);
  polygon_feature_indices.reserve(polygon_feature_indices.size() + std::size_t(count) * 3);

  unsigned char head[25];
  // Large enough for any polygon: the corner count is one byte, at most 255, and the widest corner
  // takes 8 bytes.
  unsigned char corners[255 * 8];
  std::size_t total = 0;
  for (auto& p : geometry) {
    // The buffer is reused, so without clearing it bytes that a short read leaves unfilled would
    // repeat the previous polygon. Zeroed, they give a corner count of 0.
    std::memset(head, 0, sizeof head);
    r->read(head, head_size);
    p.material       = take<std::uint16_t>(head);
    p.lightmap       = take<std::int16_t>(head + 2);
    p.plane_distance = take<float>(head + 4);
    p.plane_normal   = take<Vec3>(head + 8);
    if (q2) {
      p.flags              = flags_of_q2(head[20]);
      p.flags.sector_index = take<std::int16_t>(head + 21);
    } else {
      p.flags              = flags_of_q1(head[20], head[21]);
      p.flags.sector_index = take<std::int16_t>(head + 22);
    }
    const std::size_t n = head[head_size - 1];

    const std::size_t bytes = n * corner;
    std::memset(corners, 0, bytes);
    r->read(corners, bytes);
    for (std::size_t k = 0; k < n; ++k) {
      const unsigned char* at = corners + k * corner;
      polygon_vertex_indices.push_back(wide ? take<std::uint32_t>(at) : take<std::uint16_t>(at));
      polygon_feature_indices.push_back(take<std::uint32_t>(at + (wide ? 4 : 2)));
    }

    p.index_count  = n;
    // The sum of all earlier counts in this chunk: polygons with 3, 4 and 3 corners get the
    // offsets 0, 3 and 7.
    p.index_offset = total;
    total += n;
  }
}

void Mesh::triangulate(const std::vector<std::uint32_t>& leaf_polygons) {
  const auto polygon_count = static_cast<std::uint32_t>(std::min<std::size_t>(geometry.size(), UINT32_MAX));

  // Counted first so that every list is sized exactly once.
  std::size_t triangles = 0;
  for (std::uint32_t i = 0; i < polygon_count; ++i) {
    const Polygon& p = geometry[i];
    // Must use the same condition as the loop below, or the reserved sizes no longer match. A
    // polygon with n corners yields n - 2 triangles.
    if (is_drawable(p) && is_listed(leaf_polygons, i)) triangles += p.index_count - 2;
  }
  polygons.material_indices.reserve(polygons.material_indices.size() + triangles);
  polygons.lightmap_indices.reserve(polygons.lightmap_indices.size() + triangles);
  polygons.flags.reserve(polygons.flags.size() + triangles);
  polygons.vertex_indices.reserve(polygons.vertex_indices.size() + triangles * 3);
  polygons.feature_indices.reserve(polygons.feature_indices.size() + triangles * 3);

  for (std::uint32_t i = 0; i < polygon_count; ++i) {
    const Polygon& p = geometry[i];
    if (!is_drawable(p) || !is_listed(leaf_polygons, i)) continue;
    const std::size_t o = p.index_offset;
    // Splits the polygon into a fan around its first corner. With offset 10 and 5 corners, the
    // triangles are (10, 11, 12), (10, 12, 13) and (10, 13, 14).
    for (std::size_t k = 2; k < p.index_count; ++k) {
      for (const std::size_t at : {o, o + k - 1, o + k}) {
        polygons.vertex_indices.push_back(polygon_vertex_indices[at]);
        polygons.feature_indices.push_back(polygon_feature_indices[at]);
      }
      // Material, light map and flags are stored once per triangle, the indices three times, so
      // triangle t owns the indices from 3 * t to 3 * t + 2.
      polygons.material_indices.push_back(p.material);
      polygons.lightmap_indices.push_back(p.lightmap);
      polygons.flags.push_back(p.flags);
    }
  }
}
}  // namespace skarda
