#include <skarda_kit/chunk_builder.h>
#include <skarda_kit/model_builders.h>

#include <optional>

namespace skarda_kit {
namespace {
void date(ByteWriter& w) {
  w.u32(2001).u16(3).u16(14).u16(9).u16(26).u16(53).u16(0);
}
}  // namespace

std::vector<std::byte> hierarchy_payload(std::uint32_t version, const std::vector<HierarchyNode>& nodes,
                                         float seed, std::uint32_t checksum) {
  ByteWriter w;
  w.u32(version).u16(static_cast<std::uint16_t>(nodes.size()));
  for (const auto& n : nodes) {
    // The name is read without skipping, so the parent index may start with any byte.
    w.line(n.name).i16(n.parent);
    for (float f : n.rows) w.f32(f);
  }
  w.vec3(-seed, -seed, -seed).vec3(seed, seed, seed);
  w.vec3(-seed / 2, -seed / 2, -seed / 2).vec3(seed / 2, seed / 2, seed / 2);
  w.vec3(seed, 2 * seed, 3 * seed).u32(checksum);
  return w.take();
}

std::vector<std::byte> source_payload(const std::string& path) {
  ByteWriter w;
  date(w);
  w.line(path);
  return w.take();
}

std::vector<std::byte> hierarchy_file(const std::vector<HierarchyNode>& nodes) {
  ChunkBuilder b;
  b.add(std::uint16_t{0xD100}, hierarchy_payload(3, nodes))
      .add(std::uint16_t{0xD110}, source_payload("ASC_FILES\\HUM.ASC"))
      .add(std::uint16_t{0xD120});
  return b.data();
}

std::vector<std::byte> hierarchy_file(const skarda::ModelHierarchy& h) {
  ByteWriter w;
  w.u32(3).u16(static_cast<std::uint16_t>(h.nodes.size()));
  for (const auto& n : h.nodes) {
    w.line(n.name).i16(n.parent_index);
    // Stored row by row, kept column by column.
    for (std::size_t row = 0; row < 4; ++row)
      for (std::size_t col = 0; col < 4; ++col) w.f32(n.transform.columns[col][row]);
  }
  const auto box = [&](const skarda::AxisAlignedBoundingBox& b) {
    w.vec3(b.min.x, b.min.y, b.min.z).vec3(b.max.x, b.max.y, b.max.z);
  };
  box(h.bbox);
  box(h.collision_bbox);
  w.vec3(h.root_translation.x, h.root_translation.y, h.root_translation.z).u32(h.checksum);
  ChunkBuilder b;
  b.add(std::uint16_t{0xD100}, w.take())
      .add(std::uint16_t{0xD110}, source_payload(h.source_path))
      .add(std::uint16_t{0xD120});
  return b.data();
}

std::vector<std::byte> SoftSkinNodes::build() const {
  ByteWriter block;
  for (const auto& list : weights) {
    block.u32(static_cast<std::uint32_t>(list.size()));
    for (const auto& e : list)
      block.f32(e.weight).vec3(e.position[0], e.position[1], e.position[2]).u8(e.node);
  }
  block.bytes(block_padding);

  ByteWriter w;
  w.u32(block_size.value_or(static_cast<std::uint32_t>(block.size()))).bytes(block.data());
  w.u32(static_cast<std::uint32_t>(wedge_normals.size()));
  for (const auto& [n, index] : wedge_normals) w.vec3(n[0], n[1], n[2]).u32(index);
  w.u16(static_cast<std::uint16_t>(nodes.size()));
  for (auto n : nodes) w.i32(n);
  for (std::size_t i = 0; i < nodes.size(); ++i)
    w.vec3(float(i), 0, 0).vec3(1, 0, 0).vec3(0, 1, 0).vec3(0, 0, 1).vec3(0.5f, 0.5f, 0.5f).u16(0);
  return w.take();
}

std::vector<std::byte> soft_skin_file(const std::vector<std::byte>& section, const SoftSkinNodes& nodes) {
  ByteWriter header;
  header.u32(4);
  ChunkBuilder b;
  b.add(std::uint16_t{0xE100}, header.data())
      .add(std::uint16_t{0xB100}, section)
      .add(std::uint16_t{0xB1FF}, nodes.build())
      .add(std::uint16_t{0xE110});
  return b.data();
}

std::vector<std::byte> morph_animations_payload(const std::vector<MorphAnimationRecord>& animations) {
  ByteWriter w;
  w.u16(static_cast<std::uint16_t>(animations.size()));
  for (const auto& a : animations) {
    w.line(a.name).f32(a.blend_in).f32(a.blend_out).f32(a.duration).i32(a.layer).f32(a.speed).u8(a.flags);
    w.u32(a.vertex_count.value_or(static_cast<std::uint32_t>(a.vertices.size()))).u32(a.frame_count);
    for (auto v : a.vertices) w.u32(v);
    for (const auto& s : a.samples) w.vec3(s[0], s[1], s[2]);
  }
  return w.take();
}
}  // namespace skarda_kit

namespace skarda_kit {
std::vector<std::byte> model_mesh_file(const std::vector<std::vector<std::byte>>& soft_skins,
                                       std::uint32_t checksum, const std::string& source) {
  ChunkBuilder b;
  b.add(std::uint16_t{0xD000}, ByteWriter().u32(0x04030506).take())
      .add(std::uint16_t{0xD010}, source_payload(source))
      .add(std::uint16_t{0xD030}, softskins_payload(checksum, soft_skins))
      .add(std::uint16_t{0xD040});
  return b.data();
}
}  // namespace skarda_kit
