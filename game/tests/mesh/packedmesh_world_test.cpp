/*
 * Checks the visual forms of PackedMesh: meshlets of up to 64 vertices and 64 triangles,
 * look-alike materials merged into one sub-mesh, the optional ray tracing hierarchy and the empty
 * results. The tests pack small meshes and inspect the buffers, with helpers from packagechecks
 * turning them into triangles to compare with the source. The layout numbers are per meshlet: 192
 * entries in indices and 256 bytes in indices8. The constructor's third argument switches the
 * hierarchy.
 */
#include "packagechecks.h"

#include <game_kit/meshes/meshfixtures.h>
#include <graphics/mesh/packedmesh.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>

namespace {

using game_kit::meshes::Tri;
using namespace packagechecks;

// A grid of w x h quads in the plane y = 0, offset from the origin.
skarda::Mesh rectGrid(std::uint32_t w, std::uint32_t h, float offset = 0) {
  std::vector<skarda::Vec3> pos;
  for (std::uint32_t z = 0; z <= h; ++z)
    for (std::uint32_t x = 0; x <= w; ++x) pos.push_back({offset + float(x), offset, offset + float(z)});
  std::vector<Tri> tris;
  for (std::uint32_t z = 0; z < h; ++z)
    for (std::uint32_t x = 0; x < w; ++x) {
      // a and b are neighbours in one row, c and d lie below them in the next. With w = 2, the
      // quad at x = 0, z = 1 has a = 3, b = 4, c = 6, d = 7, and its triangles (3, 7, 4) and (3,
      // 6, 7) share the diagonal a-d.
      const std::uint32_t a = z * (w + 1) + x, b = a + 1, c = a + w + 1, d = c + 1;
      tris.push_back({a, d, b});
      tris.push_back({a, c, d});
    }
  return game_kit::meshes::worldMesh(pos, tris);
}

TEST(PackedMeshWorld, OneTriangleIsLaidOutExactly) {
  const auto src = game_kit::meshes::worldMesh({{10, 0, 0}, {10, 0, 4}, {13, 0, 0}}, {{0, 1, 2}});
  const PackedMesh pkg(src, PackedMesh::PK_Visual, false);

  ASSERT_EQ(pkg.vertices.size(), 64u);
  EXPECT_EQ(pkg.vertices[1].pos[2], 4.f);
  EXPECT_EQ(pkg.vertices[2].uv[0], 13.f);
  // Unused index slots repeat index 1, making triangles without area that draw nothing, so even
  // one triangle takes the full 64 * 3 entries.
  std::vector<std::uint32_t> expectIdx(192, 1);
  expectIdx[0] = 0, expectIdx[1] = 1, expectIdx[2] = 2;
  EXPECT_EQ(pkg.indices, expectIdx);
  std::vector<std::uint8_t> expectBytes(256, 0);
  expectBytes[1] = 1, expectBytes[2] = 2;
  // The last four bytes are the slot of a 64th triangle. With fewer triangles they hold a trailer,
  // here ending in 1 and 3, in step with one triangle and three vertices.
  expectBytes[252] = 0, expectBytes[253] = 0, expectBytes[254] = 1, expectBytes[255] = 3;
  EXPECT_EQ(pkg.indices8, expectBytes);

  ASSERT_EQ(pkg.meshletBounds.size(), 1u);
  // The corners are 3, 4 and 5 apart. The longest side runs from (10, 0, 4) to (13, 0, 0), so its
  // middle is the centre and the radius is 2.5; the third corner is 2.5 away too and lies on the
  // sphere.
  EXPECT_EQ(pkg.meshletBounds[0].pos, Vantor::Vec3(11.5f, 0, 2)) << "midpoint of the farthest pair";
  EXPECT_FLOAT_EQ(pkg.meshletBounds[0].r, 2.5f);
  ASSERT_EQ(pkg.subMeshes.size(), 1u);
  EXPECT_EQ(pkg.subMeshes[0].material.name, "M0");
  EXPECT_EQ(pkg.subMeshes[0].iboOffset, 0u);
  EXPECT_EQ(pkg.subMeshes[0].iboLength, 192u);
  // The 61 unused vertices stay at the origin and pull the box's lower corner from x = 10 to 0.
  EXPECT_EQ(pkg.bbox().first, Vantor::Vec3(0, 0, 0)) << "the filler vertices count";
  EXPECT_EQ(pkg.bbox().second, Vantor::Vec3(13, 0, 4));
  EXPECT_TRUE(pkg.isUsingAlphaTest);
  EXPECT_TRUE(pkg.verticesA.empty());
  EXPECT_TRUE(pkg.verticesId.empty());
}

TEST(PackedMeshWorld, MeshletSizesAndTriangleCoverage) {
  struct Case {
    const char* name;
    skarda::Mesh mesh;
    std::size_t meshlets;  // 0: only the invariants are checked
  };
  // The two overflow rows hit different limits: 65 triangles exceed the 64 slots, while a strip of
  // 63 triangles needs 65 vertices, one more than a meshlet holds.
  const std::vector<Case> cases = {
      {"64 triangles on 45 vertices fill one meshlet", rectGrid(8, 4), 1},
      {"a fan of 65 triangles overflows", game_kit::meshes::fanMesh(65), 2},
      {"a strip of 63 triangles", game_kit::meshes::stripMesh(63), 2},
      {"a 16 x 16 grid of three materials", game_kit::meshes::gridMesh(16, 3), 0},
      {"a random soup", game_kit::meshes::randomSoup(500, 7), 0},
      {"coincident triangles", game_kit::meshes::coincidentMesh(100), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PackedMesh pkg(c.mesh, PackedMesh::PK_Visual, false);
    const auto tris = checkedTriangles(pkg);
    expectSameTriangles(tris, sourceTriangles(c.mesh));
    const std::size_t meshlets = pkg.indices.size() / 192;
    EXPECT_EQ(pkg.meshletBounds.size(), meshlets);
    if (c.meshlets != 0) {
      EXPECT_EQ(meshlets, c.meshlets);
    }
    for (std::size_t k = 0; k < meshlets; ++k) {
      // Each meshlet's sphere holds its vertices.
      const auto& cl = pkg.meshletBounds[k];
      for (std::size_t i = 0; i < 3 * triangleCount(pkg, k); ++i) {
        const auto* p = pkg.vertices[pkg.indices[192 * k + i]].pos;
        const float d = std::sqrt((Vantor::Vec3(p[0], p[1], p[2]) - cl.pos).quadLength());
        // The slack is for float rounding; its absolute part still helps when the radius is near
        // zero.
        EXPECT_LE(d, cl.r * 1.0001f + 1e-4f);
      }
    }
  }
  const PackedMesh full(rectGrid(8, 4), PackedMesh::PK_Visual, false);
  EXPECT_EQ(full.indices8[255], 0) << "64 triangles: no trailer";
  // Triangle 63 ends at index 3 * 63 + 2 = 191 and at byte 4 * 63 + 2 = 254. Meshlet 0 starts at
  // vertex 0, so the local byte and the global index agree.
  EXPECT_EQ(full.indices8[254], full.indices[191]) << "the last slot holds the 64th triangle";
}

TEST(PackedMeshWorld, GrowthFollowsSharedVerticesBeforeSeeding) {
  // A strip of ten triangles over positions 0..11 and one triangle apart, on higher positions.
  auto mesh = game_kit::meshes::stripMesh(10);
  mesh.vertices.push_back({50, 0, 0});
  mesh.vertices.push_back({51, 0, 0});
  mesh.vertices.push_back({50, 0, 1});
  // The new polygon uses one number for both position and feature, so features must grow with
  // vertices, or 12 to 14 would point past the end.
  mesh.features.resize(mesh.vertices.size());
  mesh.polygons.material_indices.push_back(0);
  for (std::uint32_t v : {12u, 13u, 14u}) {
    mesh.polygons.vertex_indices.push_back(v);
    mesh.polygons.feature_indices.push_back(v);
  }
  const PackedMesh pkg(mesh, PackedMesh::PK_Visual, false);
  const auto tris = checkedTriangles(pkg);
  ASSERT_EQ(tris.size(), 11u);
  EXPECT_EQ(tris.front(), sourceTriangles(mesh).front()) << "seeded at the lowest key";
  EXPECT_EQ(tris.back(), sourceTriangles(mesh).back()) << "the unrelated triangle comes last";
  // The seed and the separate triangle are left out, as neither has to share a vertex. The others
  // are held against all earlier triangles, not only the one just before.
  for (std::size_t i = 1; i + 1 < tris.size(); ++i) {
    bool shares = false;
    for (std::size_t j = 0; j < i && !shares; ++j)
      for (const auto& a : tris[i])
        for (const auto& b : tris[j]) shares = shares || a == b;
    EXPECT_TRUE(shares) << "triangle " << i << " grows from what the meshlet holds";
  }
}

TEST(PackedMeshWorld, EmptyAndNonVisualKinds) {
  struct Case {
    const char* name;
    skarda::Mesh mesh;
    PackedMesh::PkgType type;
  };
  // The lone vertex at (5, 5, 5) and the grid's offset of 5 would make a box taken from the source
  // positions nonzero. The hierarchy is switched on below, so its absence comes from the mesh or
  // the kind.
  const std::vector<Case> cases = {
      {"no polygons", game_kit::meshes::worldMesh({{5, 5, 5}}, {}), PackedMesh::PK_Visual},
      {"no polygons, world", game_kit::meshes::worldMesh({{5, 5, 5}}, {}), PackedMesh::PK_VisualLnd},
      {"morph kind packs nothing", rectGrid(2, 2, 5), PackedMesh::PK_VisualMorph},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PackedMesh pkg(c.mesh, c.type, true);
    EXPECT_TRUE(pkg.subMeshes.empty());
    EXPECT_TRUE(pkg.vertices.empty());
    EXPECT_TRUE(pkg.indices.empty());
    EXPECT_TRUE(pkg.indices8.empty());
    EXPECT_TRUE(pkg.meshletBounds.empty());
    EXPECT_TRUE(pkg.bvhNodes.empty());
    EXPECT_EQ(pkg.bbox().first, Vantor::Vec3());
    EXPECT_EQ(pkg.bbox().second, Vantor::Vec3());
  }
  const PackedMesh phys(rectGrid(2, 2, 5), PackedMesh::PK_Physic, true);
  EXPECT_FALSE(phys.vertices.empty());
  EXPECT_EQ(phys.bbox().second, Vantor::Vec3()) << "the physics package keeps a zero box";
  EXPECT_TRUE(phys.bvhNodes.empty());
}

TEST(PackedMeshWorld, SoftwareRayTracingSwitchesTheHierarchy) {
  const auto mesh = game_kit::meshes::gridMesh(4);
  const PackedMesh off(mesh, PackedMesh::PK_VisualLnd, false);
  const PackedMesh on(mesh, PackedMesh::PK_VisualLnd, true);
  const PackedMesh visual(mesh, PackedMesh::PK_Visual, true);
  const PackedMesh fromOptions(mesh, PackedMesh::PK_VisualLnd);
  EXPECT_FALSE(PackedMesh::softwareRayTracing()) << "no game object: the default options";
  EXPECT_TRUE(off.bvhNodes.empty());
  EXPECT_TRUE(visual.bvhNodes.empty());
  EXPECT_TRUE(fromOptions.bvhNodes.empty());
  EXPECT_FALSE(on.bvhNodes.empty());
  EXPECT_EQ(on.indices, off.indices) << "the meshlets do not depend on the switch";
  EXPECT_EQ(on.indices8, off.indices8);
  PackedMesh direct(mesh, PackedMesh::PK_Visual, false);
  // Called on a PK_Visual package, packBVH2 must give the same nodes, so they depend on the mesh
  // and not on the kind. The size check has to come first, as the byte comparison reads
  // on.bvhNodes.size() * 64 bytes from both.
  direct.packBVH2(mesh);
  ASSERT_EQ(direct.bvhNodes.size(), on.bvhNodes.size());
  EXPECT_EQ(std::memcmp(direct.bvhNodes.data(), on.bvhNodes.data(), on.bvhNodes.size() * 64), 0);
}

TEST(PackedMeshWorld, VisualSamenessComparesTheLookFields) {
  using M         = skarda::Material;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* field;
    std::function<void(M&)> change;
    bool same;
  };
  // One field changes per row, so a comparison that wrongly skips or includes a listed field fails
  // in the row of that name. Rows expecting true are fields in which merged materials may differ.
  const std::vector<Case> cases = {
      {"group", [](M& m) { m.group = skarda::MaterialGroup::WOOD; }, false},
      {"color", [](M& m) { m.color.a = 7; }, false},
      {"smooth_angle", [](M& m) { m.smooth_angle = 1; }, false},
      {"texture", [](M& m) { m.texture = "OTHER.TGA"; }, false},
      {"texture_scale", [](M& m) { m.texture_scale.y = 2; }, false},
      {"texture_anim_fps", [](M& m) { m.texture_anim_fps = 3; }, false},
      {"texture_anim_map_mode", [](M& m) { m.texture_anim_map_mode = skarda::AnimationMapping(1); }, false},
      {"texture_anim_map_dir", [](M& m) { m.texture_anim_map_dir.x = 1; }, false},
      {"detail_object", [](M& m) { m.detail_object = "D"; }, false},
      {"detail_object_scale", [](M& m) { m.detail_object_scale = 2; }, false},
      {"force_occluder", [](M& m) { m.force_occluder = true; }, false},
      {"environment_mapping", [](M& m) { m.environment_mapping = true; }, false},
      {"environment_mapping_strength", [](M& m) { m.environment_mapping_strength = 0.5f; }, false},
      {"wave_mode", [](M& m) { m.wave_mode = skarda::WaveMode(1); }, false},
      {"wave_speed", [](M& m) { m.wave_speed = skarda::WaveSpeed(1); }, false},
      {"wave_max_amplitude", [](M& m) { m.wave_max_amplitude = 4; }, false},
      {"wave_grid_size", [](M& m) { m.wave_grid_size = 4; }, false},
      {"ignore_sun", [](M& m) { m.ignore_sun = true; }, false},
      {"default_mapping", [](M& m) { m.default_mapping.y = 1; }, false},
      {"NaN never matches", [nan](M& m) { m.wave_grid_size = nan; }, false},
      {"name", [](M& m) { m.name = "Other"; }, true},
      {"disable_collision", [](M& m) { m.disable_collision = true; }, true},
      {"disable_lightmap", [](M& m) { m.disable_lightmap = true; }, true},
      {"dont_collapse", [](M& m) { m.dont_collapse = true; }, true},
      {"alpha_func", [](M& m) { m.alpha_func = skarda::AlphaFunction(2); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    M a, b;
    a.texture = b.texture = "BASE.TGA";
    c.change(b);
    EXPECT_EQ(isVisuallySame(a, b), c.same);
    // c.field is a char pointer, so the std::string makes this compare text rather than addresses.
    // NaN is unequal to itself, which is why setting it on both sides still gives no match.
    if (c.field == std::string("NaN never matches")) {
      c.change(a);
      EXPECT_FALSE(isVisuallySame(a, b)) << "not even with itself";
    }
  }
}

TEST(PackedMeshWorld, LookAlikeMaterialsShareOneSubMesh) {
  struct Case {
    const char* name;
    std::function<void(std::vector<skarda::Material>&)> setup;
    std::vector<std::string> subMeshMaterials;  // in draw order
  };
  const std::vector<Case> cases = {
      {"differ only in name",
       [](auto& m) {
         m[1]      = m[0];
         m[1].name = "Second";
       },
       {"M0"}},
      {"differ only in alpha_func",
       [](auto& m) {
         // The copy brings the name M0 along, so M1 is put back. The expected M0 then shows that
         // the merged sub-mesh takes the material with the lower id.
         m[1]            = m[0];
         m[1].name       = "M1";
         m[1].alpha_func = skarda::AlphaFunction(3);
       },
       {"M0"}},
      {"different textures", [](auto&) {}, {"M0", "M1"}},
      {"collision off still draws", [](auto& m) { m[1].disable_collision = true; }, {"M0", "M1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto mesh = game_kit::meshes::gridMesh(4, 2);
    c.setup(mesh.materials);
    const PackedMesh pkg(mesh, PackedMesh::PK_Visual, false);
    std::vector<std::string> names;
    for (const auto& sm : pkg.subMeshes) names.push_back(sm.material.name);
    EXPECT_EQ(names, c.subMeshMaterials);
    expectSameTriangles(checkedTriangles(pkg), sourceTriangles(mesh));
  }

  // Materials 0 and 2 alike, 1 and 3 alike: two runs, in the order of the lower ids, each holding
  // exactly the triangles of its two materials.
  auto mesh                 = game_kit::meshes::gridMesh(8, 4);
  mesh.materials[2].texture = mesh.materials[0].texture;
  mesh.materials[3].texture = mesh.materials[1].texture;
  const PackedMesh pkg(mesh, PackedMesh::PK_Visual, false);
  ASSERT_EQ(pkg.subMeshes.size(), 2u);
  EXPECT_EQ(pkg.subMeshes[0].material.name, "M0");
  EXPECT_EQ(pkg.subMeshes[1].material.name, "M1");
  const auto tris = checkedTriangles(pkg);
  const auto src  = sourceTriangles(mesh);
  std::set<Triangle> first;
  for (std::size_t i = 0; i < src.size(); ++i)
    if (mesh.polygons.material_indices[i] % 2 == 0) first.insert(src[i]);
  std::size_t inFirst = 0;
  // t runs on across meshlets because tris lists their triangles in order. Counting from meshlet 0
  // is right since sub-mesh 0 comes first in the index buffer.
  for (std::size_t k = 0, t = 0; k < pkg.subMeshes[0].iboLength / 192; ++k) {
    for (std::size_t i = 0; i < triangleCount(pkg, k); ++i, ++t) EXPECT_TRUE(first.count(tris[t])) << t;
    inFirst += triangleCount(pkg, k);
  }
  // Membership alone would pass for a run that lost some triangles, so the number is compared too.
  EXPECT_EQ(inFirst, first.size());
}

}  // namespace
