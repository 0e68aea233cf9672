// Writes the first corpus of fuzz_game_packed_mesh: a world mesh, a progressive mesh and a model
// mesh made by the asset kit's writers, and a few meshes in the direct mode's byte layout (counts,
// positions, material switches, triangle lists) with some indices past their lists.
#include "seedfolder.h"

#include <skarda_kit/byte_writer.h>
#include <skarda_kit/chunk_builder.h>
#include <skarda_kit/mesh_material.h>
#include <skarda_kit/mesh_mrm_section.h>
#include <skarda_kit/mesh_msh_builder.h>
#include <skarda_kit/model_builders.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace skarda_kit;

namespace {

void save(const std::filesystem::path& dir, const std::string& name, std::uint8_t selector,
          const std::vector<std::byte>& bytes) {
  std::ofstream out(dir / name, std::ios::binary);
  out.put(static_cast<char>(selector));
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A world of 3 x 3 quads over 4 x 4 vertices, two materials, and one polygon naming a vertex and a
// feature past the lists (the reader keeps them as stored).
std::vector<std::byte> world(bool badCorner) {
  std::vector<std::array<float, 3>> verts;
  for (int z = 0; z < 4; ++z)
    for (int x = 0; x < 4; ++x) verts.push_back({float(x), float((x * z) % 2), float(z)});
  std::vector<MshPolygon> polys;
  for (std::uint32_t z = 0; z < 3; ++z)
    for (std::uint32_t x = 0; x < 3; ++x) {
      const std::uint32_t a = z * 4 + x;
      MshPolygon p;
      p.material = std::uint16_t((x + z) % 2);
      p.corners  = {{a, a}, {a + 1, a + 1}, {a + 5, a + 5}, {a + 4, a + 4}};
      polys.push_back(p);
    }
  if (badCorner) {
    MshPolygon p;
    p.corners = {{0, 0}, {900, 1}, {2, 700}};
    polys.push_back(p);
  }
  MaterialEntries stone;
  MaterialEntries gate;
  gate.name = "GATE:1";
  MshBuilder b;
  b.marker(MshBuilder::version_second)
      .bbox()
      .materials(ArchiveEncoding::BINARY, {material_object(stone, true), material_object(gate, true)})
      .vertices(verts)
      .features(verts.size())
      .polygons(polys, true)
      .end();
  return b.data();
}

// The direct mode: vertex, feature, material and triangle counts, then the lists in that order.
std::vector<std::byte> direct(std::uint8_t verts, std::uint16_t tris, std::uint8_t badIndex) {
  ByteWriter w;
  w.u8(verts).u8(verts).u8(3).u16(tris);
  for (std::uint8_t i = 0; i < verts; ++i) {
    const float p[3] = {float(i % 7), float(i / 7), float(i % 3)};
    for (float f : p) {
      std::uint32_t bits;
      std::memcpy(&bits, &f, 4);
      w.u32(bits);
    }
  }
  for (int m = 0; m < 3; ++m) w.u8(std::uint8_t(m + 1)).u8(std::uint8_t(m == 1)).u8(std::uint8_t(m == 2));
  w.u8(0).u8(1);
  for (std::uint16_t t = 0; t < tris; ++t) w.u8(std::uint8_t(t % 4));
  for (std::uint32_t i = 0; i < 3u * tris; ++i)
    w.u8(i == 7 ? badIndex : std::uint8_t((i / 3 + i % 3) % verts));
  for (std::uint32_t i = 0; i + 1 < 3u * tris; ++i) w.u8(std::uint8_t((i / 3 + i % 3) % verts));
  // An object mesh: 8 positions, one sub-mesh of 6 wedges and 4 triangles, four influence lists.
  w.u8(8).u8(1).u8(6).u8(4);
  for (std::uint8_t i = 0; i < 6; ++i) w.u8(i == 5 ? 200 : i);
  for (std::uint8_t t = 0; t < 4; ++t) w.u8(t).u8(std::uint8_t(t + 1)).u8(t == 3 ? 9 : std::uint8_t(t + 2));
  w.u8(4);
  for (int i = 0; i < 4; ++i) {
    w.u8(2);
    for (int j = 0; j < 2; ++j) w.u32(0x3F000000).u8(std::uint8_t(i == 3 ? 200 : j));
  }
  return w.take();
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder = seedFolder(argc, argv);
  if (!folder) return 2;
  const std::filesystem::path& dir = *folder;

  save(dir, "world", 0, world(false));
  save(dir, "world_bad_corner", 0, world(true));
  save(dir, "mrm", 1, mrm_file(MrmSectionBuilder::sample(2)));

  SoftSkinNodes skin;
  skin.weights       = {{{1, {0, 0, 0}, 0}}, {}, {{0.5f, {1, 0, 0}, 1}, {0.5f, {0, 1, 0}, 120}}, {}};
  skin.wedge_normals = {{{0, 0, 1}, 0}};
  skin.nodes         = {0, 1};
  ByteWriter names;
  names.u16(1).line("ZS_HELMET");
  ChunkBuilder mdm;
  mdm.add(std::uint16_t{0xD000}, ByteWriter().u32(0x04030506).take())
      .add(std::uint16_t{0xD020}, names.take())
      .add(std::uint16_t{0xB100}, MrmSectionBuilder::sample(1).build())
      .add(std::uint16_t{0xD030},
           softskins_payload(5, {soft_skin_file(MrmSectionBuilder::sample(1).build(), skin)}))
      .add(std::uint16_t{0xD040});
  save(dir, "mdm", 2, mdm.data());

  save(dir, "direct_clean", 3, direct(20, 30, 4));
  save(dir, "direct_bad_index", 3, direct(20, 30, 250));
  save(dir, "direct_coincident", 3, direct(3, 200, 1));
  return 0;
}
