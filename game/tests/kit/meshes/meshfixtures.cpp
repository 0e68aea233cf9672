/*
 * Generates meshes by simple rules, so that their contents can be predicted from the arguments.
 * worldMesh() assembles a world mesh from positions, triangles and material indices; the grid,
 * strip, fan, random and coincident shapes only compute its input. objectMesh() does the same from
 * sub-mesh descriptions, and skinMesh() adds weights to its result.
 */
#include "meshfixtures.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

namespace game_kit::meshes {

skarda::Mesh worldMesh(const std::vector<skarda::Vec3>& positions, const std::vector<Tri>& triangles,
                       const std::vector<std::uint32_t>& materialOfTriangle, std::size_t materialCount) {
  skarda::Mesh m;
  m.vertices = positions;
  for (const auto& p : positions) {
    // Each vertex gets exactly one feature, which is why the vertex index can serve as the feature
    // index below.
    skarda::VertexFeature f;
    f.normal  = {0, 1, 0};
    f.texture = {p.x, p.z};
    m.features.push_back(f);
  }
  for (std::size_t i = 0; i < materialCount; ++i) {
    skarda::Material mat;
    char text[32];
    std::snprintf(text, sizeof(text), "M%zu", i);
    mat.name = text;
    std::snprintf(text, sizeof(text), "T%zu.TGA", i);
    mat.texture = text;
    m.materials.push_back(mat);
  }
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    // Triangles past the end of the list fall back to material 0, so an empty list gives the whole
    // mesh one material.
    m.polygons.material_indices.push_back(i < materialOfTriangle.size() ? materialOfTriangle[i] : 0);
    for (auto v : triangles[i]) {
      m.polygons.vertex_indices.push_back(v);
      m.polygons.feature_indices.push_back(v);
    }
  }
  return m;
}

skarda::Mesh gridMesh(std::uint32_t n, std::uint32_t stripes, float cell) {
  std::vector<skarda::Vec3> pos;
  // Widening before the multiplication keeps the product from wrapping at 32 bits.
  pos.reserve(std::size_t(n + 1) * (n + 1));
  for (std::uint32_t z = 0; z <= n; ++z)
    for (std::uint32_t x = 0; x <= n; ++x) pos.push_back({float(x) * cell, 0.f, float(z) * cell});
  std::vector<Tri> tris;
  std::vector<std::uint32_t> mats;
  tris.reserve(std::size_t(2) * n * n);
  mats.reserve(std::size_t(2) * n * n);
  for (std::uint32_t z = 0; z < n; ++z)
    for (std::uint32_t x = 0; x < n; ++x) {
      // The corners of one cell: for n = 2, the cell at x = 1, z = 1 has a = 4, b = 5, c = 7 and d
      // = 8. Both triangles share the diagonal from a to d and wind the same way.
      const std::uint32_t a = z * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
      tris.push_back({a, d, b});
      tris.push_back({a, c, d});
      // Rows take the materials in turn, so with 2 stripes the even rows use 0 and the odd rows 1.
      // stripes must not be zero.
      mats.push_back(z % stripes);
      mats.push_back(z % stripes);
    }
  return worldMesh(pos, tris, mats, stripes);
}

skarda::Mesh stripMesh(std::uint32_t triangles) {
  std::vector<skarda::Vec3> pos;
  // The height alternates between 0 and 1, so no three neighbouring points lie on one line.
  for (std::uint32_t i = 0; i < triangles + 2; ++i) pos.push_back({float(i), float(i % 2), 0.f});
  std::vector<Tri> tris;
  for (std::uint32_t i = 0; i < triangles; ++i) tris.push_back({i, i + 1, i + 2});
  return worldMesh(pos, tris);
}

skarda::Mesh fanMesh(std::uint32_t triangles) {
  std::vector<skarda::Vec3> pos{{0, 0, 0}};
  // One more rim point than triangles is needed, and the centre at index 0 shifts the rim indices
  // by one. At 0.05 radians a step, a fan of more than 125 triangles overlaps its own start.
  for (std::uint32_t i = 0; i <= triangles; ++i) {
    const float a = float(i) * 0.05f;
    pos.push_back({std::cos(a) * 10.f, 0.f, std::sin(a) * 10.f});
  }
  std::vector<Tri> tris;
  for (std::uint32_t i = 0; i < triangles; ++i) tris.push_back({0, i + 1, i + 2});
  return worldMesh(pos, tris);
}

skarda::Mesh randomSoup(std::uint32_t triangles, std::uint32_t seed, float size) {
  std::mt19937 rng(seed);
  // Corners lie within 5% of size around their centre on each axis: for size 100, up to 5 either
  // way, so coordinates can fall slightly outside 0 to 100.
  std::uniform_real_distribution<float> coord(0.f, size), off(-size * 0.05f, size * 0.05f);
  std::vector<skarda::Vec3> pos;
  std::vector<Tri> tris;
  for (std::uint32_t i = 0; i < triangles; ++i) {
    // Braced initialisers are evaluated left to right, which fixes the order of the random draws.
    const skarda::Vec3 c{coord(rng), coord(rng), coord(rng)};
    for (int k = 0; k < 3; ++k) pos.push_back({c.x + off(rng), c.y + off(rng), c.z + off(rng)});
    tris.push_back({3 * i, 3 * i + 1, 3 * i + 2});
  }
  return worldMesh(pos, tris);
}

skarda::Mesh coincidentMesh(std::uint32_t triangles) {
  std::vector<skarda::Vec3> pos;
  std::vector<Tri> tris;
  for (std::uint32_t i = 0; i < triangles; ++i) {
    // The corners are repeated for each triangle instead of shared, so the triangles coincide in
    // place but not in their indices.
    pos.push_back({0, 0, 0});
    pos.push_back({1, 0, 0});
    pos.push_back({0, 0, 1});
    tris.push_back({3 * i, 3 * i + 1, 3 * i + 2});
  }
  return worldMesh(pos, tris);
}

skarda::MultiResolutionMesh objectMesh(const std::vector<skarda::Vec3>& positions,
                                       const std::vector<SubMeshSpec>& subMeshes) {
  skarda::MultiResolutionMesh m;
  m.positions = positions;
  for (const auto& spec : subMeshes) {
    skarda::SubMesh sm;
    sm.mat.name = spec.material;
    for (std::size_t w = 0; w < spec.wedgePositions.size(); ++w) {
      skarda::MeshWedge wedge;
      wedge.index   = spec.wedgePositions[w];
      // Normal and texture encode where the wedge came from: wedge 2 on position 5 gets the normal
      // (0, 0, 3) and the texture (2, 5). The normals are therefore not of unit length.
      wedge.normal  = {0, 0, float(w + 1)};
      wedge.texture = {float(w), float(wedge.index)};
      sm.wedges.push_back(wedge);
    }
    for (const auto& t : spec.triangles) {
      skarda::MeshTriangle tri;
      tri.wedges = t;
      sm.triangles.push_back(tri);
    }
    m.sub_meshes.push_back(std::move(sm));
  }
  // A fixed box, not computed from the positions, with six different values so that swapped
  // components show up.
  m.bbox.min = {-1, -2, -3};
  m.bbox.max = {4, 5, 6};
  return m;
}

skarda::SoftSkinMesh skinMesh(const std::vector<skarda::Vec3>& positions,
                              const std::vector<SubMeshSpec>& subMeshes,
                              const std::vector<std::vector<skarda::SoftSkinWeightEntry>>& weights) {
  skarda::SoftSkinMesh s;
  s.mesh    = objectMesh(positions, subMeshes);
  // Taken over as given, without a check against the number of positions.
  s.weights = weights;
  return s;
}

}  // namespace game_kit::meshes
