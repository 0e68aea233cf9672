/*
 * Builds the archive objects of a world file: vobs in packed or unpacked form, vob trees, way nets
 * and the raw mesh and BSP block. Each builder adds entries in a fixed order, with a count written
 * ahead of the children it announces. Optional overrides replace a count or flag word without
 * changing what follows, which yields archives that contradict themselves. `WorldFixture` collects
 * such objects in call order, and its `document` puts them under one root object.
 */
#include <skarda_kit/byte_writer.h>
#include <skarda_kit/world_builder.h>

namespace skarda_kit {
namespace {
// Bits 0 to 6 tell which optional parts the record has, so a preset name and a visual alone give 1
// | 8 = 9. Bits 7 to 14 are filled for the second edition only.
std::uint16_t derived_flags_b(const VobRecord& v) {
  std::uint16_t b = 0;
  if (v.preset_name) b |= 1u << 0;
  if (v.vob_name) b |= 1u << 1;
  if (v.visual_name) b |= 1u << 2;
  if (v.visual) b |= 1u << 3;
  if (v.ai) b |= 1u << 4;
  if (v.event_manager) b |= 1u << 5;
  if (v.physics) b |= 1u << 6;
  if (v.second_edition) {
    b |= static_cast<std::uint16_t>((v.anim_mode & 3u) << 7);
    // Keeps the low five bits in two's complement: a bias of -1 becomes 0x1F and fills bits 9 to
    // 13 as 0x3E00. Without the mask a negative bias would also set the bits above.
    b |= static_cast<std::uint16_t>((static_cast<std::uint32_t>(v.bias) & 0x1Fu) << 9);
    if (v.ambient) b |= 1u << 14;
  }
  return b;
}

// Has to choose the flag word just as `packed_vob_bytes` does, so that the physics entries follow
// the bit actually written. An explicit `flags_b` therefore outweighs `v.physics`, and an unpacked
// record, having no flag word, always gets them.
bool reads_physics(const VobRecord& v) {
  if (!v.packed) return true;
  return ((v.flags_b ? *v.flags_b : derived_flags_b(v)) & (1u << 6)) != 0;
}
}  // namespace

std::vector<std::byte> packed_vob_bytes(const VobRecord& v) {
  ByteWriter w;
  for (const float f : v.bbox) w.f32(f);
  for (const float f : v.position) w.f32(f);
  for (const float f : v.rotation) w.f32(f);
  // Two-bit fields sit between the single flags. A shown visual with sprite mode 2 and shadows 1,
  // all else off, gives 1 | 2 << 1 | 1 << 6 = 0x45.
  std::uint8_t a = 0;
  if (v.show_visual) a |= 1u;
  a |= static_cast<std::uint8_t>((v.sprite_mode & 3u) << 1);
  if (v.cd_static) a |= 1u << 3;
  if (v.cd_dynamic) a |= 1u << 4;
  if (v.vob_static) a |= 1u << 5;
  a |= static_cast<std::uint8_t>((v.shadows & 3u) << 6);
  w.u8(a);
  const std::uint16_t b = v.flags_b ? *v.flags_b : derived_flags_b(v);
  if (v.second_edition) {
    w.u16(b).f32(v.anim_strength).f32(v.far_clip_scale);
  } else {
    // The first edition stores one byte. Derived flags use only bits 0 to 6 there, so nothing is
    // lost, but an explicit `flags_b` loses its upper half.
    w.u8(static_cast<std::uint8_t>(b));
  }
  return w.take();
}

void add_vob_record(ArchiveObjectNode& node, const VobRecord& v) {
  node.add(ArchiveEntry::integer("pack", v.packed ? 1 : 0));
  if (v.packed) {
    node.add(ArchiveEntry::raw("dataRaw", packed_vob_bytes(v)));
    // Absent parts leave no entry at all; the flag word is what announces them. These tests look
    // at the record and not at `flags_b`, so an explicit word can announce a part that does not
    // follow, or hide one that does.
    if (v.preset_name) node.add(ArchiveEntry::string("presetName", *v.preset_name));
    if (v.vob_name) node.add(ArchiveEntry::string("vobName", *v.vob_name));
    if (v.visual_name) node.add(ArchiveEntry::string("visual", *v.visual_name));
    if (v.visual) node.add(*v.visual);
    if (v.ai) node.add(*v.ai);
    if (v.event_manager) node.add(*v.event_manager);
  } else {
    // This form has no presence flags, so missing names are written as empty strings and a missing
    // visual or ai as a null object, which keeps the sequence of entries the same. The event
    // manager is not written here.
    node.add(ArchiveEntry::string("presetName", v.preset_name.value_or("")));
    node.add(ArchiveEntry::bbox("bbox3DWS", v.bbox));
    node.add(ArchiveEntry::mat3("trafoOSToWSRot", v.rotation));
    node.add(ArchiveEntry::vec3("trafoOSToWSPos", v.position[0], v.position[1], v.position[2]));
    node.add(ArchiveEntry::string("vobName", v.vob_name.value_or("")));
    node.add(ArchiveEntry::string("visual", v.visual_name.value_or("")));
    node.add(ArchiveEntry::boolean("showVisual", v.show_visual));
    node.add(ArchiveEntry::enumeration("visualCamAlign", v.sprite_mode));
    if (v.second_edition) {
      node.add(ArchiveEntry::enumeration("visualAniMode", v.anim_mode));
      node.add(ArchiveEntry::floating("visualAniModeStrength", v.anim_strength));
      node.add(ArchiveEntry::floating("vobFarClipZScale", v.far_clip_scale));
    }
    node.add(ArchiveEntry::boolean("cdStatic", v.cd_static));
    node.add(ArchiveEntry::boolean("cdDyn", v.cd_dynamic));
    node.add(ArchiveEntry::boolean("staticVob", v.vob_static));
    node.add(ArchiveEntry::enumeration("dynShadow", v.shadows));
    if (v.second_edition) {
      node.add(ArchiveEntry::integer("zbias", v.bias));
      node.add(ArchiveEntry::boolean("isAmbient", v.ambient));
    }
    node.add(v.visual ? *v.visual : archive_null("visual"));
    node.add(v.ai ? *v.ai : archive_null("ai"));
  }

  // Follows both forms. A packed record whose flag word lacks bit 6 ends after nextOnTimer.
  if (v.save_game) {
    node.add(ArchiveEntry::byte("sleepMode", v.sleep_mode));
    node.add(ArchiveEntry::floating("nextOnTimer", v.next_on_timer));
    if (reads_physics(v)) {
      node.add(ArchiveEntry::vec3("vel", v.velocity[0], v.velocity[1], v.velocity[2]));
      node.add(ArchiveEntry::byte("mode", 1));
      node.add(ArchiveEntry::boolean("gravOn", true));
      node.add(ArchiveEntry::floating("gravScale", 1.5f));
      node.add(ArchiveEntry::vec3("slideDir", 0, -1, 0));
    }
  }
}

ArchiveObjectNode vob_object(const VobRecord& vob, std::uint32_t index, std::string class_name,
                             std::string object_name) {
  auto node = archive_object(std::move(class_name), index, std::move(object_name));
  add_vob_record(node, vob);
  return node;
}

namespace {
// Writes an object, its child count and then each child's whole subtree. `number` is shared by
// reference, so the names follow the order of writing: for a root with children A and B, where A
// holds C, the root gets childs0, A childs1, C childs2 and B childs3. `tree.count` alters only the
// number written, not the children added.
void add_tree(ArchiveObjectNode& parent, const VobTreeNode& tree, int& number) {
  parent.add(tree.object);
  parent.add(
      ArchiveEntry::integer("childs" + std::to_string(number++),
                            tree.count ? *tree.count : static_cast<std::int32_t>(tree.children.size())));
  for (const auto& child : tree.children) add_tree(parent, child, number);
}
}  // namespace

void add_vob_tree(ArchiveObjectNode& parent, const VobTreeNode& tree) {
  // Numbering starts afresh for each call, so the childs names are unique within one tree and not
  // across several roots.
  int number = 0;
  add_tree(parent, tree, number);
}

ArchiveObjectNode vob_tree_child(const std::vector<VobTreeNode>& roots, std::optional<std::int32_t> count) {
  auto node = archive_object("%", 0, "VobTree");
  node.add(ArchiveEntry::integer("childs0", count ? *count : static_cast<std::int32_t>(roots.size())));
  for (const auto& root : roots) add_vob_tree(node, root);
  return node;
}

// Nests vobs by their counts alone, using a loop so that a great depth costs no recursion here.
// Depth 2 writes three vobs with indices 1 to 3, where childs1 and childs2 are 1 and childs3 is 0
// to close the chain.
ArchiveObjectNode vob_chain_child(std::uint32_t depth) {
  auto node = archive_object("%", 0, "VobTree");
  node.add(ArchiveEntry::integer("childs0", 1));
  for (std::uint32_t level = 0; level <= depth; ++level) {
    node.add(vob_object(VobRecord{}, level + 1));
    node.add(ArchiveEntry::integer("childs" + std::to_string(level + 1), level < depth ? 1 : 0));
  }
  return node;
}

ArchiveObjectNode way_point(std::uint32_t index, const std::string& name, std::string object_name) {
  auto node = archive_object("zCWaypoint", index, std::move(object_name));
  node.add(ArchiveEntry::string("wpName", name));
  // The index also serves as water depth and x coordinate, so a test can tell points apart by
  // their values: index 7 gives depth 7 and position (7, 2, 3).
  node.add(ArchiveEntry::integer("waterDepth", static_cast<std::int32_t>(index)));
  node.add(ArchiveEntry::boolean("underWater", false));
  node.add(ArchiveEntry::vec3("position", static_cast<float>(index), 2, 3));
  node.add(ArchiveEntry::vec3("direction", 0, 0, 1));
  return node;
}

ArchiveObjectNode way_point_at(std::uint32_t index, const std::string& name,
                               const std::array<float, 3>& position, const std::array<float, 3>& direction) {
  auto node = archive_object("zCWaypoint", index);
  node.add(ArchiveEntry::string("wpName", name));
  node.add(ArchiveEntry::integer("waterDepth", 0));
  node.add(ArchiveEntry::boolean("underWater", false));
  node.add(ArchiveEntry::vec3("position", position[0], position[1], position[2]));
  node.add(ArchiveEntry::vec3("direction", direction[0], direction[1], direction[2]));
  return node;
}

// Free points come first, then the ways, each count ahead of its objects. An override changes just
// the number written.
ArchiveObjectNode way_net_object(const WayNetFixture& net, std::uint32_t index, std::string object_name) {
  auto node = archive_object("zCWayNet", index, std::move(object_name));
  node.add(ArchiveEntry::integer("waynetVersion", 1));
  node.add(ArchiveEntry::integer(
      "numWaypoints", net.free_count ? *net.free_count : static_cast<std::int32_t>(net.free_points.size())));
  for (const auto& p : net.free_points) node.add(p);
  node.add(ArchiveEntry::integer(
      "numWays", net.way_count ? *net.way_count : static_cast<std::int32_t>(net.ways.size())));
  // Each way adds two objects, its left and right end, while numWays counts the pairs: three ways
  // mean a count of 3 and six objects.
  for (const auto& [left, right] : net.ways) node.add(left).add(right);
  return node;
}

ArchiveObjectNode mesh_and_bsp(std::uint32_t bsp_version, const std::vector<std::byte>& mesh,
                               const std::vector<std::byte>& bsp) {
  ByteWriter w;
  // The length covers mesh and BSP but not the eight bytes of version and length before them: 100
  // and 50 bytes give a length of 150 in a block of 158.
  w.u32(bsp_version).u32(static_cast<std::uint32_t>(mesh.size() + bsp.size())).bytes(mesh).bytes(bsp);
  auto node = archive_object("%", 0, "MeshAndBsp");
  // The text encoding's end line follows the bytes directly, as its indentation begins it.
  node.add(ArchiveBytes::same(w.take()));
  return node;
}

WorldFixture& WorldFixture::add(ArchiveObjectNode child) {
  children.push_back({std::move(child)});
  return *this;
}

WorldFixture& WorldFixture::add(ArchiveEntry entry) {
  children.push_back({std::move(entry)});
  return *this;
}

// Goes wherever it is called in the sequence, and `document` does not add it, so call it after the
// last real child.
WorldFixture& WorldFixture::end_marker() {
  return add(archive_object("%", 0, "EndMarker"));
}

ArchiveDocument WorldFixture::document() const {
  ArchiveDocument doc;
  doc.encoding = encoding;
  doc.save     = save_game ? "saveGame 1" : "saveGame 0";
  doc.user     = user;
  auto root    = archive_object(root_class, 0, "%", 0xFC01);
  // Copies the children, so the fixture stays usable and can give further documents, for instance
  // after a change of encoding.
  root.items   = children;
  doc.add(std::move(root));
  return doc;
}
}  // namespace skarda_kit
