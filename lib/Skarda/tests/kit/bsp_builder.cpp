/*
 * Builds BSP tree and mesh chunk streams byte by byte. The payload functions each return the bare
 * body of one chunk; small_bsp, single_leaf_bsp and small_mesh frame such bodies with a
 * ChunkBuilder in the order the stream needs. Ranges, node numbers and corner numbers are written
 * without being checked against each other, so a caller who wants a sound stream must keep them in
 * agreement.
 */
#include <skarda_kit/bsp_builder.h>
#include <skarda_kit/byte_writer.h>
#include <skarda_kit/chunk_builder.h>

namespace skarda_kit {
// The range counts positions in the polygon chunk's index list, not polygon numbers: with the list
// 2, 0, 1, first 0 and count 2 cover polygons 2 and 0.
BspNodeFixture BspNodeFixture::leaf_of(std::uint32_t first, std::uint32_t count) {
  BspNodeFixture n;
  n.leaf          = true;
  n.polygon_index = first;
  n.polygon_count = count;
  n.bbox          = {-1, -1, -1, 1, 1, 1};
  return n;
}

BspNodeFixture BspNodeFixture::inner(std::uint8_t flags, std::uint8_t lod) {
  BspNodeFixture n;
  n.flags = flags;
  n.lod   = lod;
  n.plane = {0, 1, 0, 5};
  n.bbox  = {-10, -10, -10, 10, 10, 10};
  return n;
}

std::vector<std::byte> bsp_header_payload(std::uint32_t mode) {
  return ByteWriter().u16(2).u32(mode).take();
}

std::vector<std::byte> bsp_polygons_payload(const std::vector<std::uint32_t>& indices) {
  ByteWriter w;
  w.u32(static_cast<std::uint32_t>(indices.size()));
  for (const auto i : indices) w.u32(i);
  return w.take();
}

// Both counts are written as given, not taken from `nodes`, so a caller can make them disagree. A
// leaf record takes 32 bytes, an inner node 49, or 50 with the level byte.
std::vector<std::byte> bsp_tree_payload(std::uint32_t node_count, std::uint32_t leaf_count,
                                        const std::vector<BspNodeFixture>& nodes, bool with_lod) {
  ByteWriter w;
  w.u32(node_count).u32(leaf_count);
  for (const auto& n : nodes) {
    for (const float f : n.bbox) w.f32(f);
    w.u32(n.polygon_index).u32(n.polygon_count);
    if (n.leaf) continue;
    // The plane {0, 1, 0, 5} set by inner() comes out as 5, 0, 1, 0.
    w.u8(n.flags).f32(n.plane[3]).f32(n.plane[0]).f32(n.plane[1]).f32(n.plane[2]);
    if (with_lod) w.u8(n.lod);
  }
  return w.take();
}

// No count is written: the number of points shows only in the chunk's length, at 12 bytes a point.
std::vector<std::byte> bsp_light_payload(const std::vector<std::array<float, 3>>& points) {
  ByteWriter w;
  for (const auto& p : points) w.vec3(p[0], p[1], p[2]);
  return w.take();
}

std::vector<std::byte> bsp_outdoors_payload(const std::vector<BspSectorFixture>& sectors,
                                            const std::vector<std::uint32_t>& portals) {
  ByteWriter w;
  w.u32(static_cast<std::uint32_t>(sectors.size()));
  for (const auto& s : sectors) {
    // The name has no length field and ends at its line feed, so it must not contain one. Both
    // counts then precede both lists: nodes {3} and portals {5, 6} give 1, 2, 3, 5, 6.
    w.line(s.name);
    w.u32(static_cast<std::uint32_t>(s.nodes.size())).u32(static_cast<std::uint32_t>(s.portals.size()));
    for (const auto n : s.nodes) w.u32(n);
    for (const auto p : s.portals) w.u32(p);
  }
  w.u32(static_cast<std::uint32_t>(portals.size()));
  for (const auto p : portals) w.u32(p);
  return w.take();
}

std::vector<std::byte> small_bsp(std::uint32_t version) {
  const bool lod = version == bsp_version_first;
  ChunkBuilder b;
  b.add(bsp_chunk::header, bsp_header_payload(1));
  b.add(bsp_chunk::polygons, bsp_polygons_payload({2, 0, 1}));
  b.add(bsp_chunk::tree, bsp_tree_payload(3, 2,
                                          {BspNodeFixture::inner(0x0F, 7), BspNodeFixture::leaf_of(0, 2),
                                           BspNodeFixture::leaf_of(2, 1)},
                                          lod));
  b.add(bsp_chunk::light, bsp_light_payload({{1, 2, 3}, {4, 5, 6}}));
  b.add(bsp_chunk::end, {std::byte{66}});
  return b.data();
}

std::vector<std::byte> single_leaf_bsp(std::uint32_t version, std::uint32_t polygon_count,
                                       const std::array<float, 6>& bbox) {
  std::vector<std::uint32_t> indices(polygon_count);
  for (std::uint32_t i = 0; i < polygon_count; ++i) indices[i] = i;
  BspNodeFixture leaf = BspNodeFixture::leaf_of(0, polygon_count);
  leaf.bbox           = bbox;
  ChunkBuilder b;
  b.add(bsp_chunk::header, bsp_header_payload(0));
  b.add(bsp_chunk::polygons, bsp_polygons_payload(indices));
  b.add(bsp_chunk::tree, bsp_tree_payload(1, 1, {leaf}, version == bsp_version_first));
  b.add(bsp_chunk::light, bsp_light_payload({}));
  b.add(bsp_chunk::end, {std::byte{66}});
  return b.data();
}

std::vector<std::byte> small_mesh(const std::vector<std::vector<std::uint32_t>>& polygons,
                                  std::uint32_t vertex_count, bool wide, std::uint16_t version) {
  const bool second = version == 265;
  ChunkBuilder b;
  ByteWriter marker;
  marker.u16(version).u32(2026).u16(12).u16(15).u16(7).u16(30).u16(0).u16(0).line("world mesh");
  b.add(std::uint16_t{0xB000}, marker.data());

  ByteWriter vertices;
  vertices.u32(vertex_count);
  // Vertices lie along the x axis, so the polygons have no area; the normals below are constants,
  // not computed from the corners.
  for (std::uint32_t i = 0; i < vertex_count; ++i) vertices.vec3(static_cast<float>(i), 0, 0);
  b.add(std::uint16_t{0xB030}, vertices.data());

  ByteWriter features;
  features.u32(vertex_count);
  for (std::uint32_t i = 0; i < vertex_count; ++i) features.vec2(0, 0).u32(0xFFFFFFFF).vec3(0, 1, 0);
  b.add(std::uint16_t{0xB040}, features.data());

  ByteWriter polys;
  polys.u32(static_cast<std::uint32_t>(polygons.size()));
  for (const auto& corners : polygons) {
    polys.u16(0).i16(-1).f32(0).vec3(0, 1, 0);
    if (second) {
      polys.u8(0).i16(0);
    } else {
      polys.u8(0).u8(0).i16(0);
    }
    // The corner count is a single byte, so a polygon can have at most 255 corners: 256 would be
    // stored as 0 while its corners still followed.
    polys.u8(static_cast<std::uint8_t>(corners.size()));
    for (const auto v : corners) {
      if (wide || second) {
        polys.u32(v);
      } else {
        // Vertex numbers must stay below 65536 here: 65536 would be stored as 0, while the feature
        // number after it keeps its full value.
        polys.u16(static_cast<std::uint16_t>(v));
      }
      polys.u32(v);
    }
  }
  b.add(std::uint16_t{0xB050}, polys.data());
  b.add(std::uint16_t{0xB060});
  return b.data();
}
}  // namespace skarda_kit
