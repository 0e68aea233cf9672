/*
 * Builds a mesh file chunk by chunk. Each builder method gathers its payload in a byte writer,
 * appends it as one chunk and returns the builder, so chunks land in the order of the calls and
 * nothing checks that order. Optional counts replace the number written ahead of a list but not
 * the list itself. The last function uses the builder to make a large grid mesh of any polygon
 * count.
 */
#include <skarda_kit/mesh_material.h>
#include <skarda_kit/mesh_mrm_section.h>
#include <skarda_kit/mesh_msh_builder.h>
#include <skarda_kit/ztex_writer.h>

namespace skarda_kit {
// A second edition triangle takes 48 bytes: 20 up to the normal, 3 for flags and sector, 1 for the
// corner count and 8 per corner. The first edition with narrow indices takes 43, having one more
// flag byte but 2 bytes less per corner.
std::vector<std::byte> msh_polygon(const MshPolygon& p, bool second_edition, bool wide) {
  ByteWriter w;
  w.u16(p.material).i16(p.lightmap).f32(p.distance).vec3(p.normal[0], p.normal[1], p.normal[2]);
  if (second_edition) {
    w.u8(p.flags0).i16(p.sector);
  } else {
    w.u8(p.flags0).u8(p.flags1).i16(p.sector);
  }
  // One byte, so a polygon can have at most 255 corners before the count wraps.
  w.u8(static_cast<std::uint8_t>(p.corners.size()));
  for (const auto& [vertex, feature] : p.corners) {
    if (second_edition || wide) {
      w.u32(vertex);
    } else {
      // Keeps the low 16 bits, so a vertex index above 65535 needs the wide form.
      w.u16(static_cast<std::uint16_t>(vertex));
    }
    w.u32(feature);
  }
  return w.take();
}

MshBuilder& MshBuilder::marker(std::uint16_t version, const std::string& name) {
  ByteWriter w;
  // Date: year, month, day, hour, minute, second and two bytes of padding.
  w.u16(version).u32(2002).u16(11).u16(27).u16(13).u16(45).u16(9).u16(0).line(name);
  _m_chunks.add(std::uint16_t{0xB000}, w.data());
  return *this;
}

MshBuilder& MshBuilder::bbox(std::array<float, 6> v) {
  ByteWriter w;
  w.vec3(v[0], v[1], v[2]).vec3(v[3], v[4], v[5]);
  write_leaf_obb(w, 3);
  _m_chunks.add(std::uint16_t{0xB010}, w.data());
  return *this;
}

// The chunks before this one must already be added, because the position of the archive is worked
// out from the size so far. A later insertion in front would leave a binsafe key table offset
// pointing to the wrong place. A count is passed in every case, so the raw count is part of this
// form.
MshBuilder& MshBuilder::materials(ArchiveEncoding encoding, const std::vector<ArchiveObjectNode>& objects,
                                  std::optional<std::uint32_t> count) {
  // The payload starts after this chunk's frame.
  const std::size_t base = _m_chunks.size() + 6;
  _m_chunks.add(
      std::uint16_t{0xB020},
      material_list(encoding, objects, count.value_or(static_cast<std::uint32_t>(objects.size())), base));
  return *this;
}

MshBuilder& MshBuilder::vertices(const std::vector<std::array<float, 3>>& v,
                                 std::optional<std::uint32_t> count) {
  ByteWriter w;
  w.u32(count.value_or(static_cast<std::uint32_t>(v.size())));
  for (const auto& p : v) w.vec3(p[0], p[1], p[2]);
  _m_chunks.add(std::uint16_t{0xB030}, w.data());
  return *this;
}

MshBuilder& MshBuilder::features(std::size_t n, std::optional<std::uint32_t> count) {
  ByteWriter w;
  w.u32(count.value_or(static_cast<std::uint32_t>(n)));
  // Each feature carries its own index twice, as the first texture coordinate and in the low bits
  // of the colour: feature 5 has (5, 0.5) and 0xFF000005. A test can tell from the values which
  // feature it got.
  for (std::size_t i = 0; i < n; ++i)
    w.vec2(static_cast<float>(i), 0.5f).u32(0xFF000000u | static_cast<std::uint32_t>(i)).vec3(0, 0, 1);
  _m_chunks.add(std::uint16_t{0xB040}, w.data());
  return *this;
}

MshBuilder& MshBuilder::lightmaps(const std::vector<MshLightmap>& maps,
                                  const std::vector<std::vector<std::byte>>& textures) {
  ByteWriter w;
  w.u32(static_cast<std::uint32_t>(maps.size()));
  // Each map is followed by its own texture, even if several are equal. Fewer textures than maps
  // makes the bounds-checked access throw; surplus textures are ignored.
  for (std::size_t i = 0; i < maps.size(); ++i) {
    const auto& m = maps[i];
    w.vec3(m.origin[0], m.origin[1], m.origin[2])
        .vec3(m.normal0[0], m.normal0[1], m.normal0[2])
        .vec3(m.normal1[0], m.normal1[1], m.normal1[2])
        .bytes(textures.at(i));
  }
  _m_chunks.add(std::uint16_t{0xB025}, w.data());
  return *this;
}

MshBuilder& MshBuilder::shared_lightmaps(const std::vector<std::vector<std::byte>>& textures,
                                         const std::vector<MshLightmap>& maps) {
  ByteWriter w;
  w.u32(static_cast<std::uint32_t>(textures.size()));
  // Textures come first and once each; the maps after them refer to one by index. The index is
  // written unchecked, so it may point past the list.
  for (const auto& t : textures) w.bytes(t);
  w.u32(static_cast<std::uint32_t>(maps.size()));
  for (const auto& m : maps)
    w.vec3(m.origin[0], m.origin[1], m.origin[2])
        .vec3(m.normal0[0], m.normal0[1], m.normal0[2])
        .vec3(m.normal1[0], m.normal1[1], m.normal1[2])
        .u32(m.texture);
  _m_chunks.add(std::uint16_t{0xB026}, w.data());
  return *this;
}

MshBuilder& MshBuilder::polygons(const std::vector<MshPolygon>& polys, bool second_edition, bool wide,
                                 std::optional<std::uint32_t> count) {
  ByteWriter w;
  w.u32(count.value_or(static_cast<std::uint32_t>(polys.size())));
  for (const auto& p : polys) w.bytes(msh_polygon(p, second_edition, wide));
  _m_chunks.add(std::uint16_t{0xB050}, w.data());
  return *this;
}

MshBuilder& MshBuilder::chunk(std::uint16_t type, const std::vector<std::byte>& body) {
  _m_chunks.add(type, body);
  return *this;
}

MshBuilder& MshBuilder::end() {
  _m_chunks.add(std::uint16_t{0xB060});
  return *this;
}

// A single opaque pixel with blue, green and red all set to the fill value, which makes textures
// distinguishable by one byte.
std::vector<std::byte> MshBuilder::tiny_texture(std::uint8_t fill) {
  return ZtexWriter(skarda::TextureFormat::B8G8R8A8, 1, 1)
      .level(0, {std::byte(fill), std::byte(fill), std::byte(fill), std::byte(0xFF)})
      .build();
}

std::vector<std::byte> synthetic_world_msh(std::size_t polygon_count) {
  // 512 by 512 points are 262144 vertices, more than 16 bits can address; the second edition
  // polygons used below store 32-bit indices.
  const std::size_t side = 512;
  std::vector<std::array<float, 3>> grid;
  grid.reserve(side * side);
  for (std::size_t y = 0; y < side; ++y)
    for (std::size_t x = 0; x < side; ++x) grid.push_back({float(x), 0, float(y)});

  std::vector<MshPolygon> polys(polygon_count);
  for (std::size_t i = 0; i < polygon_count; ++i) {
    // The grid has 511 by 511 cells, 261121 in all; polygons beyond that start again at the first
    // cell and overlap earlier ones.
    const auto cell       = static_cast<std::uint32_t>(i % ((side - 1) * (side - 1)));
    const std::uint32_t x = cell % (side - 1), y = cell / (side - 1);
    // Index of the cell's first corner. Polygon 600 lies in cell 600, so x is 89, y is 1 and this
    // is 601; its corners are 601, 602, 1114 and 1113, going around the square.
    const std::uint32_t a = y * side + x;
    MshPolygon& p         = polys[i];
    // The remainder must match the four materials made below.
    p.material            = static_cast<std::uint16_t>(i % 4);
    p.lightmap            = -1;
    // Every polygon has four features of its own, even where vertices are shared, which is why the
    // feature list below has four times the polygon count.
    p.corners             = {{a, 4 * static_cast<std::uint32_t>(i)},
                             {a + 1, 4 * static_cast<std::uint32_t>(i) + 1},
                             {a + 1 + side, 4 * static_cast<std::uint32_t>(i) + 2},
                             {a + side, 4 * static_cast<std::uint32_t>(i) + 3}};
  }

  std::vector<ArchiveObjectNode> mats;
  for (int i = 0; i < 4; ++i) {
    MaterialEntries e;
    e.name = "WORLD" + std::to_string(i);
    mats.push_back(material_object(e, true));
  }
  MshBuilder b;
  b.marker(MshBuilder::version_second, "WORLD.3DS")
      .bbox()
      .materials(ArchiveEncoding::BINARY, mats)
      .vertices(grid)
      .features(polygon_count * 4)
      .polygons(polys, true)
      .end();
  return b.data();
}
}  // namespace skarda_kit
