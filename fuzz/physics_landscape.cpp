// Builds the physics of a level over a world mesh made straight from the bytes: positions (any
// float, infinities and NaN included), materials with their surface group, collision switch and
// sector name, and triangles whose corners may lie past the list. Then a fixed set of rays, a
// character's moves and one projectile step run over it. Whatever the mesh, nothing may read
// outside a list, divide by zero into a crash or hang.
#include "default_flags.h"

#include <physics/dynamicworld.h>
#include <world/world.h>

#include <skarda/mesh.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Reads bytes in order; past the end it gives zeros.
struct Cursor {
  const std::uint8_t* p;
  std::size_t n;
  std::uint8_t u8() { return n ? (--n, *p++) : 0; }
  std::uint16_t u16() { return std::uint16_t(u8() | (u8() << 8)); }
  float f32() {
    std::uint32_t v = u16() | (std::uint32_t(u16()) << 16);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
  }
};

skarda::Mesh worldMesh(Cursor& c) {
  skarda::Mesh m;
  // A few hundred triangles reach every path of the build; each one more, when it lies across
  // the scene, costs every ray and move below a test against it.
  const std::size_t verts = c.u8(), mats = 1 + c.u8() % 8, tris = std::min<std::size_t>(c.u16() % 1024, 256);
  for (std::size_t i = 0; i < verts; ++i) m.vertices.push_back({c.f32(), c.f32(), c.f32()});
  m.features.resize(verts);
  for (std::size_t i = 0; i < mats; ++i) {
    skarda::Material mat;
    mat.group             = skarda::MaterialGroup(c.u8() % 8 == 7 ? 255 : c.u8() % 7);
    const std::uint8_t f  = c.u8();
    mat.disable_collision = (f & 1) != 0;
    if ((f & 2) != 0) mat.name = "SECTOR:" + std::to_string(i);
    m.materials.push_back(mat);
  }
  for (std::size_t i = 0; i < tris; ++i) {
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t v = c.u8();
      m.polygons.vertex_indices.push_back(v);
      m.polygons.feature_indices.push_back(v);
    }
    m.polygons.material_indices.push_back(c.u8() % mats);
  }
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzFlags::defaults(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Cursor c{data, size};
  const skarda::Mesh mesh = worldMesh(c);
  World world("FUZZ.ZEN");
  DynamicWorld physics(world, mesh);

  using Vec3 = Vantor::Vec3;
  const Vec3 points[] = {{0, 0, 0}, {0, 1000, 0}, {-500, 100, 300}, {700, -200, -100}, {3, 2, 1}};
  for (const auto& a : points) {
    for (const auto& b : points) {
      (void)physics.ray(a, b);
      (void)physics.rayNpc(a, b, nullptr);
      (void)physics.cameraRay(a, b);
      (void)physics.soundOclusion(a, b);
    }
    (void)physics.landRay(a);
    (void)physics.waterRay(a, 50);
  }

  auto body = physics.ghostObj({-30, 0, -30}, {30, 180, 30});
  body.setPosition({0, 500, 0});
  DynamicWorld::CollisionTest out;
  const Vec3 targets[] = {{0, -500, 0}, {300, 500, 0}, {c.f32(), c.f32(), c.f32()}, {0, 500, 2000}};
  for (const auto& t : targets) {
    (void)body.tryMove(t, out);
    (void)body.testMove(t, out);
  }
  (void)body.hasCollision();

  auto* arrow = physics.bulletObj(nullptr);
  arrow->setPosition({-400, 150, 0});
  arrow->setDirection({DynamicWorld::bulletSpeed, 0.1f, 0});
  physics.tick(16);
  physics.deleteObj(arrow);
  return 0;
}
