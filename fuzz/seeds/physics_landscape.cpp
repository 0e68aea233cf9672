// Writes the first corpus of fuzz_physics_landscape: the physics tests' scenes (floor, wall pair,
// water with a bridge, a floor with a hole, a ramp, a small grid) in the target's byte layout, and
// one of them with a vertex that is not a number and a corner past the list.
#include <game_kit/physics/scenes.h>

#include <skarda/mesh.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Writer {
  std::vector<std::uint8_t> out;
  void u8(std::uint32_t v) { out.push_back(std::uint8_t(v)); }
  void u16(std::uint32_t v) {
    u8(v & 0xff);
    u8(v >> 8);
  }
  void f32(float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    u16(v & 0xffff);
    u16(v >> 16);
  }
};

// The layout reads at most 255 positions and corners below 256; the kit's scenes fit.
std::vector<std::uint8_t> encode(const skarda::Mesh& m, bool broken) {
  Writer w;
  const std::size_t verts = std::min<std::size_t>(m.vertices.size(), 255);
  const std::size_t mats  = std::min<std::size_t>(m.materials.size(), 8);
  const std::size_t tris  = std::min<std::size_t>(m.polygons.material_indices.size(), 1023);
  w.u8(std::uint32_t(verts));
  w.u8(std::uint32_t(mats - 1));
  w.u16(std::uint32_t(tris));
  for (std::size_t i = 0; i < verts; ++i) {
    const auto& p = m.vertices[i];
    w.f32(broken && i == 1 ? std::nanf("") : p.x);
    w.f32(p.y);
    w.f32(p.z);
  }
  for (std::size_t i = 0; i < mats; ++i) {
    const auto& mat = m.materials[i];
    w.u8(mat.group == skarda::MaterialGroup::NONE ? 7 : 0);
    if (mat.group != skarda::MaterialGroup::NONE) w.u8(std::uint32_t(mat.group));
    w.u8((mat.disable_collision ? 1u : 0u) | (mat.name.find(':') != std::string::npos ? 2u : 0u));
  }
  for (std::size_t i = 0; i < tris; ++i) {
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t v = m.polygons.vertex_indices[3 * i + std::size_t(k)];
      w.u8(broken && i == 0 && k == 2 ? 250 : v);
    }
    w.u8(m.polygons.material_indices[i]);
  }
  // The free target of the character's third move.
  w.f32(100);
  w.f32(500);
  w.f32(-40);
  return w.out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  namespace scenes = game_kit::physics;
  const struct {
    const char* name;
    skarda::Mesh mesh;
    bool broken;
  } seeds[] = {
      {"floor", scenes::stoneFloor(), false},     {"walls", scenes::wallPair(), false},
      {"water", scenes::waterWithBridge(), false}, {"hole", scenes::floorWithHole(), false},
      {"ramp", scenes::ramp(), false},             {"grid", scenes::grid(10), false},
      {"broken", scenes::wallPair(), true},
  };
  for (const auto& s : seeds) {
    const auto bytes = encode(s.mesh, s.broken);
    std::ofstream out(dir / s.name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  return 0;
}
