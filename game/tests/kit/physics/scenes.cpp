/*
 * Builds small world meshes from materials, rectangles and triangles. The scene functions register
 * materials first, pass the returned indices to floor(), wallX() or triangle(), and return a copy
 * of the builder's mesh. Rectangles are split into two triangles whose corner order decides the
 * visible side. grid() fills a mesh directly instead, because it shares corners between cells.
 */
#include "scenes.h"

namespace game_kit::physics {

uint32_t SceneBuilder::material(skarda::MaterialGroup group, const std::string& name, bool noCollision) {
  skarda::Material mat;
  // The default name uses the count before the push, so the first material, if unnamed, is MAT0.
  mat.name              = name.empty() ? "MAT" + std::to_string(m.materials.size()) : name;
  mat.group             = group;
  mat.disable_collision = noCollision;
  m.materials.push_back(mat);
  return uint32_t(m.materials.size() - 1);
}

// Vertices and features grow in step, so one index serves both lists. The normal points up for
// walls and undersides too; the visible side comes from the winding alone.
uint32_t SceneBuilder::vertex(const Vec3& p) {
  m.vertices.push_back({p.x, p.y, p.z});
  skarda::VertexFeature f;
  f.normal  = {0, 1, 0};
  f.texture = {p.x, p.z};
  m.features.push_back(f);
  return uint32_t(m.vertices.size() - 1);
}

// Every corner gets a new vertex, so a rectangle adds six. The material index is pushed once per
// triangle, keeping that list a third as long as the index lists.
void SceneBuilder::triangle(uint32_t mat, const Vec3& a, const Vec3& b, const Vec3& c) {
  for (const auto& p : {a, b, c}) {
    const uint32_t v = vertex(p);
    m.polygons.vertex_indices.push_back(v);
    m.polygons.feature_indices.push_back(v);
  }
  m.polygons.material_indices.push_back(mat);
}

void SceneBuilder::floor(uint32_t mat, float x0, float z0, float x1, float z1, float y, bool fromAbove) {
  // Seen from above (y up, x to the right, z towards the viewer), (x0,z0) (x1,z0) (x1,z1) runs
  // clockwise.
  const Vec3 a{x0, y, z0}, b{x1, y, z0}, c{x1, y, z1}, d{x0, y, z1};
  // Both cases split along the diagonal a-c; swapping the last two corners of each triangle turns
  // it over.
  if (fromAbove) {
    triangle(mat, a, b, c);
    triangle(mat, a, c, d);
  } else {
    triangle(mat, a, c, b);
    triangle(mat, a, d, c);
  }
}

void SceneBuilder::wallX(uint32_t mat, float x, float z0, float y0, float z1, float y1, bool fromMinus) {
  // Seen from -x with y up, z runs to the right: a is bottom left, b top left and c top right,
  // which is clockwise.
  const Vec3 a{x, y0, z0}, b{x, y1, z0}, c{x, y1, z1}, d{x, y0, z1};
  if (fromMinus) {
    triangle(mat, a, b, c);
    triangle(mat, a, c, d);
  } else {
    triangle(mat, a, c, b);
    triangle(mat, a, d, c);
  }
}

skarda::Mesh stoneFloor() {
  SceneBuilder s;
  const auto stone = s.material(skarda::MaterialGroup::STONE);
  s.floor(stone, -1000, -1000, 1000, 1000, 0);
  return s.mesh();
}

skarda::Mesh wallPair() {
  SceneBuilder s;
  const auto stone = s.material(skarda::MaterialGroup::STONE);
  const auto wood  = s.material(skarda::MaterialGroup::WOOD);
  s.floor(stone, -1000, -1000, 1000, 1000, 0);
  s.wallX(wood, -50, -1000, 0, 1000, 300, true);
  s.wallX(wood, 50, -1000, 0, 1000, 300, false);
  return s.mesh();
}

skarda::Mesh waterWithBridge() {
  SceneBuilder s;
  const auto water = s.material(skarda::MaterialGroup::WATER);
  const auto earth = s.material(skarda::MaterialGroup::EARTH);
  const auto wood  = s.material(skarda::MaterialGroup::WOOD, "BRIDGE:1");
  // One rectangle is visible from one side only, so the surface is laid twice with opposite
  // windings.
  s.floor(water, -1000, -1000, 1000, 1000, 0, true);
  s.floor(water, -1000, -1000, 1000, 1000, 0, false);
  s.floor(earth, -1000, -1000, 1000, 1000, -300, true);
  s.floor(wood, -100, -1000, 100, 1000, 100, true);
  s.floor(wood, -100, -1000, 100, 1000, 100, false);
  s.floor(earth, 300, -1000, 700, 1000, -150, false);
  return s.mesh();
}

skarda::Mesh floorWithHole() {
  SceneBuilder s;
  const auto stone = s.material(skarda::MaterialGroup::STONE);
  // Two strips cover the full depth left and right of the hole; the next two fill the 200 wide gap
  // before and behind it.
  s.floor(stone, -1000, -1000, -100, 1000, 0);
  s.floor(stone, 100, -1000, 1000, 1000, 0);
  s.floor(stone, -100, -1000, 100, -100, 0);
  s.floor(stone, -100, 100, 100, 1000, 0);
  return s.mesh();
}

skarda::Mesh ramp() {
  SceneBuilder s;
  const auto earth = s.material(skarda::MaterialGroup::EARTH);
  const Vec3 a{0, 0, -500}, b{1000, 500, -500}, c{1000, 500, 500}, d{0, 0, 500};
  s.triangle(earth, a, b, c);
  s.triangle(earth, a, c, d);
  return s.mesh();
}

skarda::Mesh grid(uint32_t n) {
  skarda::Mesh m;
  skarda::Material mat;
  mat.name  = "GRID";
  mat.group = skarda::MaterialGroup::STONE;
  m.materials.push_back(mat);
  // Half the side length: for n = 2 the coordinates are -100, 0 and 100.
  const float half = float(n) * 50.f;
  for (uint32_t z = 0; z <= n; ++z) {
    for (uint32_t x = 0; x <= n; ++x) {
      m.vertices.push_back({float(x) * 100.f - half, 0.f, float(z) * 100.f - half});
      skarda::VertexFeature f;
      f.normal = {0, 1, 0};
      m.features.push_back(f);
    }
  }
  for (uint32_t z = 0; z < n; ++z) {
    for (uint32_t x = 0; x < n; ++x) {
      // A row holds n + 1 vertices. For n = 2, the cell x = 1, z = 1 has a = 4, b = 5, c = 8 and d
      // = 7.
      const uint32_t a = z * (n + 1) + x, b = a + 1, c = a + n + 2, d = a + n + 1;
      for (uint32_t v : {a, b, c, a, c, d}) {
        m.polygons.vertex_indices.push_back(v);
        m.polygons.feature_indices.push_back(v);
      }
      m.polygons.material_indices.push_back(0);
      m.polygons.material_indices.push_back(0);
    }
  }
  return m;
}

}  // namespace game_kit::physics
