/*
 * Checks that the mesh packers cope with damaged input and with running side by side. For the
 * out-of-range cases a spoiled mesh is packed next to a clean one, and the results must match,
 * with one error line logged for the whole mesh. Positions that are NaN or infinite need only give
 * a well-formed package. The last test packs one mesh on two threads and compares with packages
 * made beforehand on one.
 */
#include "packagechecks.h"

#include <game/compatibility/cindrel/packedskeletalmesh.h>
#include <game_kit/logcapture.h>
#include <game_kit/meshes/meshfixtures.h>
#include <graphics/mesh/packedmesh.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <thread>

namespace {

using game_kit::meshes::SubMeshSpec;

std::size_t errorLines(const game_kit::LogCapture& log) {
  std::size_t n = 0;
  for (const auto& l : log.lines()) n += l.mode == Vantor::Log::Error;
  return n;
}

template <class T>
bool sameBytes(const std::vector<T>& a, const std::vector<T>& b) {
  // Comparing bytes is stricter than comparing floats, since 0 and -0 differ and equal NaN
  // patterns match. Empty vectors are settled first, as their data pointer may be null and memcmp
  // must not get one.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

void expectSamePackage(const PackedMesh& a, const PackedMesh& b) {
  EXPECT_TRUE(sameBytes(a.vertices, b.vertices));
  EXPECT_TRUE(sameBytes(a.verticesA, b.verticesA));
  EXPECT_EQ(a.indices, b.indices);
  EXPECT_EQ(a.indices8, b.indices8);
  EXPECT_TRUE(sameBytes(a.meshletBounds, b.meshletBounds));
  EXPECT_TRUE(sameBytes(a.bvhNodes, b.bvhNodes));
  EXPECT_EQ(a.bvh8Nodes, b.bvh8Nodes);
  // A failed ASSERT leaves this function at once, which keeps the loop below from indexing past
  // the shorter list.
  ASSERT_EQ(a.subMeshes.size(), b.subMeshes.size());
  for (std::size_t i = 0; i < a.subMeshes.size(); ++i) {
    EXPECT_EQ(a.subMeshes[i].material.name, b.subMeshes[i].material.name);
    EXPECT_EQ(a.subMeshes[i].iboOffset, b.subMeshes[i].iboOffset);
    EXPECT_EQ(a.subMeshes[i].iboLength, b.subMeshes[i].iboLength);
  }
  EXPECT_EQ(a.bbox(), b.bbox());
}

TEST(PackedMeshBadInput, WorldTrianglesOutOfRangeAreLeftOut) {
  struct Case {
    const char* name;
    std::function<void(skarda::Mesh&)> spoil;  // applied to a clean mesh plus one extra triangle
  };
  // Each entry damages just the appended last triangle, through a bad index or through a list that
  // ends too early. Popping one vertex index, for example, leaves that triangle with two corners.
  const std::vector<Case> cases = {
      {"material index", [](auto& m) { m.polygons.material_indices.back() = 9; }},
      {"vertex index", [](auto& m) { m.polygons.vertex_indices.back() = 1000000; }},
      {"feature index",
       [](auto& m) { m.polygons.feature_indices[m.polygons.feature_indices.size() - 2] = 77; }},
      {"vertex list short", [](auto& m) { m.polygons.vertex_indices.pop_back(); }},
      {"feature list short",
       [](auto& m) {
         m.polygons.feature_indices.pop_back();
         m.polygons.feature_indices.pop_back();
       }},
  };
  const auto clean = game_kit::meshes::gridMesh(5, 2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bad = clean;
    // Until it is spoiled the extra triangle is valid, with material 1 and corners 0, 7 and 8, so
    // the one damaged value is the sole reason to drop it.
    bad.polygons.material_indices.push_back(1);
    for (std::uint32_t v : {0u, 7u, 8u}) {
      bad.polygons.vertex_indices.push_back(v);
      bad.polygons.feature_indices.push_back(v);
    }
    c.spoil(bad);

    for (auto type : {PackedMesh::PK_Visual, PackedMesh::PK_VisualLnd, PackedMesh::PK_Physic}) {
      // A new capture for each kind starts the count at zero, and it is read before the clean mesh
      // is packed.
      game_kit::LogCapture log;
      PackedMesh got(bad, type, true);
      EXPECT_EQ(errorLines(log), 1u) << "one line per mesh, kind " << type;
      PackedMesh want(clean, type, true);
      expectSamePackage(got, want);
    }
    game_kit::LogCapture log;
    PackedMesh got(bad, PackedMesh::PK_VisualMorph), want(clean, PackedMesh::PK_VisualMorph);
    got.packCWBVH8(bad);
    want.packCWBVH8(clean);
    EXPECT_EQ(got.bvh8Nodes, want.bvh8Nodes);
    EXPECT_EQ(PackedMesh::packQuads(bad).size(), PackedMesh::packQuads(clean).size());
  }
}

TEST(PackedMeshBadInput, ObjectTrianglesOutOfRangeAreLeftOut) {
  const std::vector<skarda::Vec3> pos{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const std::vector<SubMeshSpec> clean = {{{0, 1, 2, 3}, {{0, 1, 2}, {0, 2, 3}}}};
  struct Case {
    const char* name;
    std::vector<SubMeshSpec> spec;
  };
  // The faulty triangle stands between two good ones, so the packer must skip it and carry on. In
  // the first case it names wedge 9 of four; in the second, wedge 4 exists but points to position
  // 40 of four.
  const std::vector<Case> cases = {
      {"wedge number", {{{0, 1, 2, 3}, {{0, 1, 2}, {0, 9, 3}, {0, 2, 3}}}}},
      {"wedge position", {{{0, 1, 2, 3, 40}, {{0, 1, 2}, {4, 1, 2}, {0, 2, 3}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto want = game_kit::meshes::objectMesh(pos, clean);
    const auto bad  = game_kit::meshes::objectMesh(pos, c.spec);
    {
      game_kit::LogCapture log;
      const PackedMesh got(bad, PackedMesh::PK_VisualMorph);
      EXPECT_EQ(errorLines(log), 1u);
      const PackedMesh ref(want, PackedMesh::PK_VisualMorph);
      EXPECT_EQ(got.indices, ref.indices);
      EXPECT_EQ(got.verticesId, ref.verticesId);
    }
    {
      game_kit::LogCapture log;
      const PackedMesh got(game_kit::meshes::skinMesh(pos, c.spec, {}));
      EXPECT_EQ(errorLines(log), 1u);
      EXPECT_EQ(got.indices, PackedMesh(game_kit::meshes::skinMesh(pos, clean, {})).indices);
    }
  }

  // The soft-skin packer keeps every wedge: one naming a missing position gets no skinning, and
  // only the triangles naming missing wedges go.
  game_kit::LogCapture log;
  // This mesh has two faults, wedge 2 with position 40 and a triangle naming wedge 7, yet they
  // share one error line. Triangle 0, 1, 2 stays because wedge 2 itself exists, leaving three
  // indices.
  const auto skin   = game_kit::meshes::skinMesh(pos, {{{0, 1, 40}, {{0, 1, 2}, {0, 1, 7}}}},
                                                 {{{1, {}, 1}}, {{1, {}, 2}}, {{1, {}, 3}}, {{1, {}, 4}}});
  const auto packed = cindrel_compat::pack_softskin_mesh(skin);
  ASSERT_EQ(packed.vertices.size(), 3u);
  EXPECT_EQ(packed.vertices[2].Weights[0], 0.f);
  EXPECT_EQ(packed.vertices[2].Color, 0xFFFFFFFFu);
  EXPECT_EQ(packed.indices, (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(packed.subMeshes[0].indexSize, 3u);
  EXPECT_EQ(errorLines(log), 1u);
}

TEST(PackedMeshBadInput, NaNAndInfinitePositionsPackWithoutFault) {
  auto mesh       = game_kit::meshes::gridMesh(10);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // Every third vertex gets a NaN x, and every seventh from vertex 1 an infinite z, so some
  // vertices, such as 15, have both.
  for (std::size_t i = 0; i < mesh.vertices.size(); i += 3) mesh.vertices[i].x = nan;
  for (std::size_t i = 1; i < mesh.vertices.size(); i += 7) mesh.vertices[i].z = -inf;
  PackedMesh pkg(mesh, PackedMesh::PK_VisualLnd, true);
  pkg.packCWBVH8(mesh);
  EXPECT_EQ(pkg.indices.size() % 192, 0u);
  EXPECT_FALSE(pkg.bvhNodes.empty());
  EXPECT_GE(pkg.bvh8Nodes.size(), 5u);
  const PackedMesh phys(mesh, PackedMesh::PK_Physic);
  // The indices are all in range here, so the physics package keeps every triangle despite the
  // broken positions.
  EXPECT_EQ(phys.indices.size(), mesh.polygons.vertex_indices.size());
}

TEST(PackedMeshThreads, VisualAndPhysicsPackAtOnce) {
  const auto mesh = game_kit::meshes::gridMesh(40, 3);
  // Both references are packed before any thread starts, so a difference later points to the
  // concurrent runs.
  const PackedMesh visualRef(mesh, PackedMesh::PK_VisualLnd, true);
  const PackedMesh physicRef(mesh, PackedMesh::PK_Physic, true);
  for (int round = 0; round < 3; ++round) {
    std::unique_ptr<PackedMesh> visual, physic;
    // The threads share the mesh for reading and each writes its own pointer, which is read only
    // after both joins.
    std::thread a([&] { visual = std::make_unique<PackedMesh>(mesh, PackedMesh::PK_VisualLnd, true); });
    std::thread b([&] { physic = std::make_unique<PackedMesh>(mesh, PackedMesh::PK_Physic, true); });
    a.join();
    b.join();
    expectSamePackage(*visual, visualRef);
    expectSamePackage(*physic, physicRef);
  }
}

}  // namespace
