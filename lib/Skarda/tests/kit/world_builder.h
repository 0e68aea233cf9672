#pragma once
#include <skarda_kit/archive_writer.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace skarda_kit {
/// The fields of a world object's base record as a fixture writes them. The flag-bit words of
/// the packed form are derived from these values; `flags_b` overrides them.
struct VobRecord {
  bool packed         = true;
  bool second_edition = true;
  bool save_game      = false;

  std::array<float, 6> bbox{};
  std::array<float, 3> position{};
  /// Row by row.
  std::array<float, 9> rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};
  bool show_visual         = false;
  std::uint8_t sprite_mode = 0;
  bool cd_static           = false;
  bool cd_dynamic          = false;
  bool vob_static          = false;
  std::uint8_t shadows     = 0;
  bool physics             = false;  ///< packed form only
  std::uint8_t anim_mode   = 0;
  std::int32_t bias        = 0;
  bool ambient             = false;
  float anim_strength      = 0;
  float far_clip_scale     = 0;
  std::optional<std::string> preset_name;
  std::optional<std::string> vob_name;
  std::optional<std::string> visual_name;
  /// Packed: written with bit 3 when set. Keyed: the null object stands in when unset.
  std::optional<ArchiveObjectNode> visual;
  std::optional<ArchiveObjectNode> ai;
  /// Packed form only, bit 5; written whether or not the archive is a saved game.
  std::optional<ArchiveObjectNode> event_manager;
  std::optional<std::uint16_t> flags_b;

  // Saved games.
  std::uint8_t sleep_mode = 0;
  float next_on_timer     = 0;
  /// Written when the record is read with physics: always in the keyed form.
  std::array<float, 3> velocity{};
};

/// The 74 or 83 bytes of the packed form's raw entry.
std::vector<std::byte> packed_vob_bytes(const VobRecord& vob);
/// Appends the base record's entries and sub-objects to `node`.
void add_vob_record(ArchiveObjectNode& node, const VobRecord& vob);
/// A "zCVob" (or `class_name`) object holding only the base record.
ArchiveObjectNode vob_object(const VobRecord& vob, std::uint32_t index, std::string class_name = "zCVob",
                             std::string object_name = "%");

/// One object of an object tree and its children; `count` overrides the stored child count.
struct VobTreeNode {
  ArchiveObjectNode object;
  std::vector<VobTreeNode> children;
  std::optional<std::int32_t> count;
};
/// Appends a tree in file form: the object, its count ("childs" and a number), the children.
void add_vob_tree(ArchiveObjectNode& parent, const VobTreeNode& tree);
/// The "VobTree" child of a world with these roots (count overridable).
ArchiveObjectNode vob_tree_child(const std::vector<VobTreeNode>& roots,
                                 std::optional<std::int32_t> count = std::nullopt);

/// The "VobTree" child of a world with one root and `depth` objects below it, each the only child
/// of the one before; written flat, so any depth costs no recursion in the kit.
ArchiveObjectNode vob_chain_child(std::uint32_t depth);

/// A way point object.
ArchiveObjectNode way_point(std::uint32_t index, const std::string& name, std::string object_name = "%");
/// A way point object on dry ground at `position`, facing `direction`.
ArchiveObjectNode way_point_at(std::uint32_t index, const std::string& name,
                               const std::array<float, 3>& position,
                               const std::array<float, 3>& direction = {0, 0, 1});
/// A way net: free points, then ways as left/right objects (whole points or references).
struct WayNetFixture {
  std::vector<ArchiveObjectNode> free_points;
  std::vector<std::pair<ArchiveObjectNode, ArchiveObjectNode>> ways;
  std::optional<std::int32_t> free_count = std::nullopt;
  std::optional<std::int32_t> way_count  = std::nullopt;
};
ArchiveObjectNode way_net_object(const WayNetFixture& net, std::uint32_t index,
                                 std::string object_name = "%");

/// The "MeshAndBsp" child: BSP version, length, the mesh chunks and the BSP chunks, written straight
/// into the stream in every encoding.
ArchiveObjectNode mesh_and_bsp(std::uint32_t bsp_version, const std::vector<std::byte>& mesh,
                               const std::vector<std::byte>& bsp);

/// A world archive: header with user and save flag, the root "oCWorld:zCWorld" with these children,
/// then for saved games the tail entries.
struct WorldFixture {
  ArchiveEncoding encoding = ArchiveEncoding::ASCII;
  bool save_game           = false;
  std::optional<std::string> user;
  std::string root_class = "oCWorld:zCWorld";
  std::vector<ArchiveItem> children;

  WorldFixture& add(ArchiveObjectNode child);
  WorldFixture& add(ArchiveEntry entry);
  /// An empty "EndMarker" child.
  WorldFixture& end_marker();
  [[nodiscard]] ArchiveDocument document() const;
  [[nodiscard]] std::vector<std::byte> write() const { return document().write(); }
};
}  // namespace skarda_kit
