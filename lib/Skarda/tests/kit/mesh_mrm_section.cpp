/*
 * Assembles an MRM section in two passes. The first writes the arrays into a content block and
 * notes where each one begins; the second writes the header, that block, and the tables made from
 * the noted offsets and the array sizes, followed by materials, boxes and trailing bytes.
 * Overrides replace numbers in the output without touching the data, so a broken table can be put
 * around intact arrays. The sample function supplies a small filled builder, and the file function
 * wraps the built section in chunks.
 */
#include <skarda_kit/chunk_builder.h>
#include <skarda_kit/mesh_material.h>
#include <skarda_kit/mesh_mrm_section.h>

#include <algorithm>
#include <functional>

namespace skarda_kit {
void write_leaf_obb(ByteWriter& w, float center_x) {
  w.vec3(center_x, 0, 0).vec3(1, 0, 0).vec3(0, 1, 0).vec3(0, 0, 1).vec3(0.5f, 0.5f, 0.5f).u16(0);
}

MrmSectionBuilder MrmSectionBuilder::sample(std::size_t sub_mesh_count) {
  MrmSectionBuilder b;
  b.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  b.normals   = {{0, 0, 1}, {0, 1, 0}};
  for (std::size_t i = 0; i < sub_mesh_count; ++i) {
    // Makes the sub-meshes distinguishable: for index 2 the second triangle starts with 20 and the
    // second triangle edge ends in 25.
    const auto s = static_cast<std::uint16_t>(i * 10);
    MrmSubMesh m;
    m.triangles = {{0, 1, 2}, {s, 2, 3}};
    // The last number of each wedge fills its unused field; nonzero values there let a test notice
    // if a reader mixes it up with the index.
    m.wedges = {{{0, 0, 1}, {0.5f, 0.25f}, 0, 0xBEEF}, {{1, 0, 0}, {1, 1}, 1, 7}, {{0, 1, 0}, {0, 1}, 2, 0}};
    m.colors = {0.5f, 1.5f};
    m.triangle_plane_indices = {1, 0};
    m.triangle_planes        = {{2, 0, 0, 1}, {-3, 1, 0, 0}};
    m.wedge_map              = {2, 1, 0};
    m.vertex_updates         = {std::byte(0xEE), std::byte(0xEE)};
    m.triangle_edges         = {{0, 1, 2}, {3, 4, static_cast<std::uint16_t>(5 + s)}};
    m.edges                  = {{0, 1}, {1, 2}};
    m.edge_scores            = {0.125f, 8};
    b.sub_meshes.push_back(std::move(m));
  }
  return b;
}

std::vector<std::byte> MrmSectionBuilder::build() const {
  ByteWriter content;
  using Emit = std::function<void()>;
  struct Placed {
    std::uint32_t offset = 0;
  };
  Placed pos_at, nor_at;
  // Sized once and not resized afterwards, because the list below keeps pointers to its elements.
  std::vector<std::array<Placed, 10>> sub_at(sub_meshes.size());

  // Pairs each array with the place to note its offset, and delays the writing so that the order
  // can still change. The callbacks run after the loop has ended, which works because their
  // references lead to the builder's sub-meshes, the offset list and the content, all still alive
  // then.
  std::vector<std::pair<Placed*, Emit>> arrays;
  arrays.emplace_back(&pos_at, [&] {
    for (const auto& p : positions) content.vec3(p[0], p[1], p[2]);
  });
  arrays.emplace_back(&nor_at, [&] {
    for (const auto& n : normals) content.vec3(n[0], n[1], n[2]);
  });
  for (std::size_t i = 0; i < sub_meshes.size(); ++i) {
    const MrmSubMesh& m = sub_meshes[i];
    auto& at            = sub_at[i];
    arrays.emplace_back(&at[0], [&] {
      for (const auto& t : m.triangles) content.u16(t[0]).u16(t[1]).u16(t[2]);
    });
    arrays.emplace_back(&at[1], [&] {
      for (const auto& w : m.wedges)
        content.vec3(w.normal[0], w.normal[1], w.normal[2])
            .vec2(w.texture[0], w.texture[1])
            .u16(w.index)
            .u16(w.unused);
    });
    arrays.emplace_back(&at[2], [&] {
      for (float c : m.colors) content.f32(c);
    });
    arrays.emplace_back(&at[3], [&] {
      for (auto v : m.triangle_plane_indices) content.u16(v);
    });
    arrays.emplace_back(&at[4], [&] {
      // The distance comes before the normal, as in the stored array of four.
      for (const auto& p : m.triangle_planes) content.f32(p[0]).vec3(p[1], p[2], p[3]);
    });
    arrays.emplace_back(&at[5], [&] {
      for (auto v : m.wedge_map) content.u16(v);
    });
    arrays.emplace_back(&at[6], [&] { content.bytes(m.vertex_updates); });
    arrays.emplace_back(&at[7], [&] {
      for (const auto& e : m.triangle_edges) content.u16(e[0]).u16(e[1]).u16(e[2]);
    });
    arrays.emplace_back(&at[8], [&] {
      for (const auto& e : m.edges) content.u16(e[0]).u16(e[1]);
    });
    arrays.emplace_back(&at[9], [&] {
      for (float s : m.edge_scores) content.f32(s);
    });
  }
  // Changes where the arrays lie in the content, while the tables below keep their order. A reader
  // that ignores the offsets and assumes table order would then get wrong data.
  if (reverse_order) std::reverse(arrays.begin(), arrays.end());
  for (auto& [placed, emit] : arrays) {
    // Noted before the array is written, so it is the array's first byte. In the sample, 4
    // positions take 48 bytes, so the normals start at 48 and the first triangles at 72.
    placed->offset = static_cast<std::uint32_t>(content.size());
    emit();
  }

  ByteWriter w;
  w.u16(version).u32(content_size.value_or(static_cast<std::uint32_t>(content.size()))).bytes(content.data());
  // One byte holds the number of sub-meshes, so more than 255 would wrap.
  w.u8(static_cast<std::uint8_t>(sub_meshes.size()));
  w.u32(positions_offset.value_or(pos_at.offset))
      .u32(positions_count.value_or(static_cast<std::uint32_t>(positions.size())));
  w.u32(nor_at.offset).u32(normals_count.value_or(static_cast<std::uint32_t>(normals.size())));
  for (std::size_t i = 0; i < sub_meshes.size(); ++i) {
    const MrmSubMesh& m                    = sub_meshes[i];
    // Must list the arrays in the same order as the offset slots 0 to 9 above, since both are read
    // with the same index. Sizes are element counts, not bytes, except that a vertex update is
    // itself one byte.
    const std::array<std::size_t, 10> size = {m.triangles.size(),       m.wedges.size(),
                                              m.colors.size(),          m.triangle_plane_indices.size(),
                                              m.triangle_planes.size(), m.wedge_map.size(),
                                              m.vertex_updates.size(),  m.triangle_edges.size(),
                                              m.edges.size(),           m.edge_scores.size()};
    for (std::size_t k = 0; k < 10; ++k)
      w.u32(m.offset_override[k].value_or(sub_at[i][k].offset))
          .u32(m.count_override[k].value_or(static_cast<std::uint32_t>(size[k])));
  }

  std::vector<ArchiveObjectNode> mats;
  if (materials) {
    mats = *materials;
  } else {
    // One material per sub-mesh, named MAT0, MAT1 and so on, with second edition entries.
    for (std::size_t i = 0; i < sub_meshes.size(); ++i) {
      MaterialEntries e;
      e.name = "MAT" + std::to_string(i);
      mats.push_back(material_object(e, true));
    }
  }
  // No base offset is passed, so a binsafe key table offset stays relative to the start of the
  // archive.
  w.bytes(material_list(material_encoding, mats, std::nullopt));
  if (version == 0x0905) w.u8(static_cast<std::uint8_t>(alpha_test));
  w.vec3(bbox[0], bbox[1], bbox[2]).vec3(bbox[3], bbox[4], bbox[5]);
  write_leaf_obb(w, 7);
  for (int i = 0; i < 16; ++i) w.u8(0xAB);
  return w.take();
}

std::vector<std::byte> mrm_file(const MrmSectionBuilder& section) {
  ChunkBuilder b;
  b.add(std::uint16_t{0xB100}, section.build()).add(std::uint16_t{0xB1FF});
  return b.data();
}
}  // namespace skarda_kit
