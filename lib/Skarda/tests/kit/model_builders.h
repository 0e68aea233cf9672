#pragma once
#include <skarda/model_hierarchy.h>
#include <skarda_kit/byte_writer.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace skarda_kit {
struct HierarchyNode {
  std::string name;
  std::int16_t parent = -1;
  std::array<float, 16> rows{};  ///< the transform as stored, row by row
};

/// The payload of a hierarchy's HIERARCHY chunk. Boxes, translation and checksum are derived from
/// `seed` so that two payloads differ in every field.
std::vector<std::byte> hierarchy_payload(std::uint32_t version, const std::vector<HierarchyNode>& nodes,
                                         float seed = 1, std::uint32_t checksum = 0xC0FFEE);
/// SOURCE of a hierarchy or model mesh: the date, then the path and a line feed.
std::vector<std::byte> source_payload(const std::string& path);
/// A complete MDH chunk sequence: HIERARCHY, SOURCE and END.
std::vector<std::byte> hierarchy_file(const std::vector<HierarchyNode>& nodes);
/// An MDH file that reads back as `h`: its nodes, boxes, root translation, checksum and source
/// path as given.
std::vector<std::byte> hierarchy_file(const skarda::ModelHierarchy& h);

/// One vertex influence as stored (17 bytes).
struct SkinWeight {
  float weight = 1;
  std::array<float, 3> position{};
  std::uint8_t node = 0;
};

/// The NODES payload of a soft-skin mesh. `block_size` overrides the weight block's size, to
/// build blocks longer or shorter than their lists.
struct SoftSkinNodes {
  std::vector<std::vector<SkinWeight>> weights;
  std::vector<std::pair<std::array<float, 3>, std::uint32_t>> wedge_normals;
  std::vector<std::int32_t> nodes;
  std::optional<std::uint32_t> block_size;
  std::vector<std::byte> block_padding;  ///< bytes after the lists inside the block

  [[nodiscard]] std::vector<std::byte> build() const;
};

/// A complete soft-skin chunk sequence: HEADER, PROTO (the section), NODES and END.
std::vector<std::byte> soft_skin_file(const std::vector<std::byte>& section, const SoftSkinNodes& nodes);

/// A complete model-mesh (MDM) chunk sequence: HEADER, SOURCE, the soft-skin meshes (each a
/// `soft_skin_file`) under `checksum`, and END. No attachments.
std::vector<std::byte> model_mesh_file(const std::vector<std::vector<std::byte>>& soft_skins,
                                       std::uint32_t checksum, const std::string& source = "HUM_BODY.ASC");

struct MorphAnimationRecord {
  std::string name = "T_BLINK";
  float blend_in = 0.1f, blend_out = 0.2f, duration = 400;
  std::int32_t layer = 2;
  float speed        = 0.04f;
  std::uint8_t flags = 3;
  std::vector<std::uint32_t> vertices;
  std::uint32_t frame_count = 0;
  std::vector<std::array<float, 3>> samples;
  std::optional<std::uint32_t> vertex_count;  ///< stored instead of `vertices.size()`
};

/// The ANIMATIONS payload of a morph mesh.
std::vector<std::byte> morph_animations_payload(const std::vector<MorphAnimationRecord>& animations);
}  // namespace skarda_kit
