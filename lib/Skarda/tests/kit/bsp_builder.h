#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace skarda_kit {
inline constexpr std::uint32_t bsp_version_first  = 0x02090000;
inline constexpr std::uint32_t bsp_version_second = 0x04090000;

namespace bsp_chunk {
inline constexpr std::uint16_t header   = 0xC000;
inline constexpr std::uint16_t polygons = 0xC010;
inline constexpr std::uint16_t tree     = 0xC040;
inline constexpr std::uint16_t light    = 0xC045;
inline constexpr std::uint16_t outdoors = 0xC050;
inline constexpr std::uint16_t end      = 0xC0FF;
}  // namespace bsp_chunk

/// One node as the tree chunk stores it, in file order (depth first, front before back). A leaf
/// stores its box and range only; an inner node adds the flag byte, the plane (w first) and, in
/// the first edition's layout, its level byte.
struct BspNodeFixture {
  std::array<float, 6> bbox{};
  std::uint32_t polygon_index = 0;
  std::uint32_t polygon_count = 0;
  bool leaf                   = false;
  std::uint8_t flags          = 0;
  std::array<float, 4> plane{};  ///< x, y, z, w
  std::uint8_t lod = 0;

  static BspNodeFixture leaf_of(std::uint32_t first, std::uint32_t count);
  static BspNodeFixture inner(std::uint8_t flags, std::uint8_t lod = 0);
};

struct BspSectorFixture {
  std::string name;
  std::vector<std::uint32_t> nodes;
  std::vector<std::uint32_t> portals;
};

std::vector<std::byte> bsp_header_payload(std::uint32_t mode);
std::vector<std::byte> bsp_polygons_payload(const std::vector<std::uint32_t>& indices);
/// `with_lod` writes the level byte of inner nodes (the first edition's layout).
std::vector<std::byte> bsp_tree_payload(std::uint32_t node_count, std::uint32_t leaf_count,
                                        const std::vector<BspNodeFixture>& nodes, bool with_lod);
std::vector<std::byte> bsp_light_payload(const std::vector<std::array<float, 3>>& points);
std::vector<std::byte> bsp_outdoors_payload(const std::vector<BspSectorFixture>& sectors,
                                            const std::vector<std::uint32_t>& portals);

/// A small complete tree: root with a front leaf (polygons 2, 0) and a back leaf (polygon 1), as
/// header, polygons, tree, light and end chunks.
std::vector<std::byte> small_bsp(std::uint32_t version);

/// A tree of one leaf holding polygons 0 to `polygon_count` - 1 within `bbox` (min, then max): the
/// simplest complete tree over a mesh, as header, polygons, tree, light and end chunks.
std::vector<std::byte> single_leaf_bsp(std::uint32_t version, std::uint32_t polygon_count,
                                       const std::array<float, 6>& bbox);

/// A static mesh chunk stream, from the marker to the end chunk 0xB060: vertices, features and
/// polygons whose corners are vertex numbers (feature number = vertex number). Version 9 stores
/// 16-bit vertex indices unless `wide`; 265 always 32-bit.
std::vector<std::byte> small_mesh(const std::vector<std::vector<std::uint32_t>>& polygons,
                                  std::uint32_t vertex_count, bool wide = false, std::uint16_t version = 9);
}  // namespace skarda_kit
