/*
 * Checks the physics form of PackedMesh and the pairing of triangles into four-cornered fragments.
 * The physics tests build small world meshes, set their materials, pack them with PK_Physic and
 * compare sub-meshes, index ranges and vertex order exactly. The quad tests call packQuads and
 * quadAddPrim directly and look at corners, triangle numbers and boxes. In a fragment with a
 * single triangle, prim1 is 0xFFFFFFFF and the last corner repeats the third.
 */
#include <game_kit/meshes/meshfixtures.h>
#include <graphics/mesh/packedmesh.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <set>

namespace {

using game_kit::meshes::Tri;
using Group = skarda::MaterialGroup;

// Four separate triangles, triangle i with material i, positions 3i..3i+2.
skarda::Mesh fourMaterials(const std::function<void(std::vector<skarda::Material>&)>& setup) {
  std::vector<skarda::Vec3> pos;
  std::vector<Tri> tris;
  // No position is shared between triangles. The three corners of each lie on one line, (i, 0, 0)
  // to (i, 2, 0), and the physics package is expected to keep such flat triangles.
  for (std::uint32_t i = 0; i < 4; ++i) {
    for (int k = 0; k < 3; ++k) pos.push_back({float(i), float(k), 0});
    tris.push_back({3 * i, 3 * i + 1, 3 * i + 2});
  }
  auto mesh = game_kit::meshes::worldMesh(pos, tris, {0, 1, 2, 3}, 4);
  setup(mesh.materials);
  return mesh;
}

TEST(PackedMeshPhysics, SubMeshesPerSurfaceGroup) {
  struct Case {
    const char* name;
    std::function<void(std::vector<skarda::Material>&)> setup;
    // Per sub-mesh: name, group, triangle count.
    std::vector<std::tuple<std::string, Group, std::size_t>> subMeshes;
  };
  // The nameless group entries are expected before those of ':' materials, whatever the material's
  // index: DOOR:A is material 0 and still comes last.
  const std::vector<Case> cases = {
      {"same group, no ':' names, share one",
       [](auto& m) {
         m[0].group = m[1].group = Group::STONE;
         m[2].group = m[3].group = Group::WOOD;
       },
       {{"", Group::STONE, 2}, {"", Group::WOOD, 2}}},
      {"a ':' material gets its own",
       [](auto& m) {
         for (auto& x : m) x.group = Group::EARTH;
         m[1].name = "GATE:1";
         m[3].name = "GATE:2";
       },
       {{"", Group::EARTH, 2}, {"GATE:1", Group::EARTH, 1}, {"GATE:2", Group::EARTH, 1}}},
      {"collision off leaves the group out",
       [](auto& m) {
         // Material 0 is the only WATER one, so its group vanishes; material 2 drops out of SNOW,
         // which keeps the triangles of 1 and 3.
         m[0].group             = Group::WATER;
         m[0].disable_collision = true;
         m[1].group = m[2].group = m[3].group = Group::SNOW;
         m[2].disable_collision               = true;
       },
       {{"", Group::SNOW, 2}}},
      {"group NONE and a ':' material at index 0 stay apart",
       [](auto& m) {
         m[0].name  = "DOOR:A";
         m[0].group = Group::METAL;
         m[1].group = m[2].group = m[3].group = Group::NONE;
       },
       {{"", Group::NONE, 3}, {"DOOR:A", Group::METAL, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto mesh = fourMaterials(c.setup);
    const PackedMesh pkg(mesh, PackedMesh::PK_Physic);
    ASSERT_EQ(pkg.subMeshes.size(), c.subMeshes.size());
    std::size_t offset = 0;
    for (std::size_t i = 0; i < c.subMeshes.size(); ++i) {
      const auto& [name, group, tris] = c.subMeshes[i];
      EXPECT_EQ(pkg.subMeshes[i].material.name, name);
      EXPECT_EQ(pkg.subMeshes[i].material.group, group);
      EXPECT_EQ(pkg.subMeshes[i].material.texture, "") << "a default material";
      // The ranges must follow each other without gaps or filler: STONE 2 and WOOD 2 give offsets
      // 0 and 6, lengths 6 and 6, and 12 indices in all.
      EXPECT_EQ(pkg.subMeshes[i].iboOffset, offset);
      EXPECT_EQ(pkg.subMeshes[i].iboLength, 3 * tris);
      offset += 3 * tris;
    }
    EXPECT_EQ(pkg.indices.size(), offset);
    EXPECT_TRUE(pkg.indices8.empty());
  }
}

TEST(PackedMeshPhysics, VerticesInFirstUseOrderAcrossGroups) {
  // Two groups sharing vertex 2; the WOOD triangle sorts first (key 3 < 4).
  auto mesh = game_kit::meshes::worldMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}},
                                          {{4, 2, 3}, {2, 1, 0}}, {0, 1}, 2);
  mesh.materials[0].group = Group::EARTH;
  mesh.materials[1].group = Group::WOOD;
  const PackedMesh pkg(mesh, PackedMesh::PK_Physic);
  ASSERT_EQ(pkg.vertices.size(), 5u) << "a vertex shared by two groups is stored once";
  // New numbers are given as vertices first appear: WOOD's {2, 1, 0} become 0, 1, 2, then EARTH's
  // {4, 2, 3} become 3, 0, 4, reusing 0 for old vertex 2.
  EXPECT_EQ(pkg.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 0, 4}));
  const float xs[5] = {2, 1, 0, 4, 3};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(pkg.vertices[i].pos[0], xs[i]);
    EXPECT_EQ(pkg.vertices[i].norm[1], 0.f);
    EXPECT_EQ(pkg.vertices[i].uv[0], 0.f);
    EXPECT_EQ(pkg.vertices[i].color, 0u);
  }
}

std::array<std::uint32_t, 4> ibo(const PackedMesh::Fragment& f) {
  return {f.ibo[0], f.ibo[1], f.ibo[2], f.ibo[3]};
}

TEST(PackedMeshQuads, PairingAcrossSharedEdges) {
  struct Case {
    const char* name;
    std::vector<skarda::Vec3> pos;
    std::vector<Tri> tris;
    std::vector<std::array<std::uint32_t, 4>> ibos;  // in list order
    std::vector<std::pair<std::uint32_t, std::uint32_t>> prims;
  };
  const std::vector<skarda::Vec3> square{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
  // A pair starts with the higher-numbered triangle, turned so that the shared edge lies at
  // corners 0 and 2; the other triangle's free corner goes last. For {0, 1, 2} and {0, 2, 3} the
  // edge is 0-2, so triangle 1 gives 2, 3, 0 and triangle 0 adds 1.
  const std::vector<Case> cases = {
      {"no triangles", square, {}, {}, {}},
      {"one triangle", square, {{0, 1, 2}}, {{0, 1, 2, 2}}, {{0, 0xFFFFFFFF}}},
      {"two triangles, one winding", square, {{0, 1, 2}, {0, 2, 3}}, {{2, 3, 0, 1}}, {{1, 0}}},
      {"two triangles, opposite windings", square, {{0, 1, 2}, {2, 3, 0}}, {{2, 3, 0, 1}}, {{1, 0}}},
      {"a degenerate triangle stays single",
       square,
       {{0, 1, 1}, {0, 1, 2}},
       {{0, 1, 1, 1}, {0, 1, 2, 2}},
       {{0, 0xFFFFFFFF}, {1, 0xFFFFFFFF}}},
      {"three on one edge: the larger numbers pair",
       {{0, 0, 0}, {2, 0, 2}, {2, 0, 0}, {0, 0, 2}, {1, 1, 1}},
       {{0, 1, 2}, {0, 1, 3}, {1, 0, 4}},
       {{0, 4, 1, 3}, {0, 1, 2, 2}},
       {{2, 1}, {0, 0xFFFFFFFF}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto mesh  = game_kit::meshes::worldMesh(c.pos, c.tris);
    const auto frags = PackedMesh::packQuads(mesh);
    ASSERT_EQ(frags.size(), c.ibos.size());
    for (std::size_t i = 0; i < frags.size(); ++i) {
      EXPECT_EQ(ibo(frags[i]), c.ibos[i]) << i;
      EXPECT_EQ(frags[i].prim0, c.prims[i].first);
      EXPECT_EQ(frags[i].prim1, c.prims[i].second);
      // Box and centroid over the four corners.
      Vantor::Vec3 lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
      for (auto v : frags[i].ibo) {
        const auto& p = c.pos[v];
        lo            = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi            = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
      }
      EXPECT_EQ(frags[i].bbmin, lo);
      EXPECT_EQ(frags[i].bbmax, hi);
      // The centroid is the middle of the box, not the mean of the corners: the single triangle 0,
      // 1, 2 of the square gives (0.5, 0, 0.5), not (0.67, 0, 0.33).
      EXPECT_EQ(frags[i].centroid, (lo + hi) * 0.5f);
    }
  }
}

TEST(PackedMeshQuads, GridQuadsPairOnTheirDiagonals) {
  const auto mesh  = game_kit::meshes::gridMesh(3);
  const auto frags = PackedMesh::packQuads(mesh);
  ASSERT_EQ(frags.size(), 9u);
  std::set<std::uint32_t> seen;
  for (const auto& f : frags) {
    ASSERT_NE(f.prim1, 0xFFFFFFFFu);
    // Cell k owns triangles 2k and 2k + 1, so both numbers halve to k. A pair across a cell border
    // would fail here and would also span two units in x or z.
    EXPECT_EQ(f.prim0 / 2, f.prim1 / 2) << "the two halves of one cell";
    seen.insert(f.prim0);
    seen.insert(f.prim1);
    EXPECT_EQ(f.bbmax.x - f.bbmin.x, 1.f);
    EXPECT_EQ(f.bbmax.z - f.bbmin.z, 1.f);
  }
  EXPECT_EQ(seen.size(), 18u);
}

TEST(PackedMeshQuads, AddPrimStopsOnATriangleWithoutTheEdge) {
  const auto mesh = game_kit::meshes::worldMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 2}});
  PackedMesh::Fragment f;
  // The triangle is turned until its middle corner is not an end of the edge (0, 1): 0, 1, 2 has 1
  // in the middle, and one turn gives 1, 2, 0.
  PackedMesh::quadAddPrim(f, mesh, 0, 0xFFFFFFFF, 0, 1);
  EXPECT_EQ(ibo(f), (std::array<std::uint32_t, 4>{1, 2, 0, 0})) << "middle corner off the edge";
  // Every corner is an end of the "edge" (0, 2) or (1, ...): the turns stop after three.
  auto deg = game_kit::meshes::worldMesh({{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}});
  // With corners 0, 1, 0 no turn can bring a free corner to the middle, so turning without a limit
  // would never end.
  PackedMesh::quadAddPrim(f, deg, 0, 0xFFFFFFFF, 0, 1);
  EXPECT_EQ(f.prim0, 0u);
  EXPECT_THROW(PackedMesh::quadAddPrim(f, mesh, 5, 0xFFFFFFFF, 0, 1), std::out_of_range);
}

TEST(PackedMeshQuads, NaNPositionsStillGiveEveryTriangleOnce) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto mesh       = game_kit::meshes::randomSoup(300, 3);
  // A NaN compares false with every number, so an order built on raw coordinates or areas would
  // not be a valid sort order.
  for (std::size_t i = 0; i < mesh.vertices.size(); i += 4) mesh.vertices[i].y = nan;
  // Shared edges, so the pairing sort sees NaN areas among equal ends.
  auto grid = game_kit::meshes::gridMesh(12);
  for (std::size_t i = 0; i < grid.vertices.size(); i += 5) grid.vertices[i].x = nan;
  for (const auto* m : {&mesh, &grid}) {
    const auto frags = PackedMesh::packQuads(*m);
    std::multiset<std::uint32_t> prims;
    for (const auto& f : frags) {
      prims.insert(f.prim0);
      if (f.prim1 != 0xFFFFFFFF) prims.insert(f.prim1);
    }
    // Both checks are needed: if one triangle were packed twice and another lost, the multiset
    // would still have the right size, but the set made from it would be smaller.
    EXPECT_EQ(prims.size(), m->polygons.material_indices.size());
    EXPECT_EQ(std::set<std::uint32_t>(prims.begin(), prims.end()).size(), prims.size());
  }
}

}  // namespace
