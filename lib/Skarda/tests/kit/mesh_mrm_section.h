#pragma once
#include <skarda_kit/archive_writer.h>
#include <skarda_kit/byte_writer.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace skarda_kit {
/// An oriented box with no children: center, three axes, half widths, u16 child count 0.
void write_leaf_obb(ByteWriter& w, float center_x = 0);

struct MrmWedge {
  std::array<float, 3> normal{};
  std::array<float, 2> texture{};
  std::uint16_t index  = 0;
  std::uint16_t unused = 0;
};

/// The arrays of one sub-mesh; every count can be overridden in the table to test bad input.
struct MrmSubMesh {
  std::vector<std::array<std::uint16_t, 3>> triangles;
  std::vector<MrmWedge> wedges;
  std::vector<float> colors;
  std::vector<std::uint16_t> triangle_plane_indices;
  std::vector<std::array<float, 4>> triangle_planes;  ///< distance, then the normal
  std::vector<std::uint16_t> wedge_map;
  std::vector<std::byte> vertex_updates;
  std::vector<std::array<std::uint16_t, 3>> triangle_edges;
  std::vector<std::array<std::uint16_t, 2>> edges;
  std::vector<float> edge_scores;

  /// Table entries written instead of the real ones, by table position (0 triangles .. 9 edge
  /// scores).
  std::array<std::optional<std::uint32_t>, 10> count_override;
  std::array<std::optional<std::uint32_t>, 10> offset_override;
};

/// Writes one MRM section: the arrays in a content block (in table order, or reversed), the
/// tables, the material archive (one material per sub-mesh unless `materials` is set), the
/// alpha byte for version 0x0905, the boxes and 16 trailing bytes.
struct MrmSectionBuilder {
  std::uint16_t version = 0x0905;
  std::vector<std::array<float, 3>> positions;
  std::vector<std::array<float, 3>> normals;
  std::vector<MrmSubMesh> sub_meshes;
  std::optional<std::vector<ArchiveObjectNode>> materials;
  ArchiveEncoding material_encoding = ArchiveEncoding::BINARY;
  std::int8_t alpha_test            = 1;
  std::array<float, 6> bbox         = {-1, -2, -3, 1, 2, 3};
  bool reverse_order                = false;
  std::optional<std::uint32_t> content_size;
  std::optional<std::uint32_t> positions_count;
  std::optional<std::uint32_t> positions_offset;
  std::optional<std::uint32_t> normals_count;

  /// A small mesh of `sub_mesh_count` sub-meshes with a few entries in every array.
  static MrmSectionBuilder sample(std::size_t sub_mesh_count = 1);

  [[nodiscard]] std::vector<std::byte> build() const;
};

/// A stand-alone MRM file: the section in a MESH chunk, then END.
std::vector<std::byte> mrm_file(const MrmSectionBuilder& section);
}  // namespace skarda_kit
