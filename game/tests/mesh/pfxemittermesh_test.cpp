#include "graphics/mesh/packedmesh.h"
#include "graphics/mesh/pfxemittermesh.h"
#include "graphics/mesh/pose.h"
#include "graphics/mesh/skeleton.h"

#include <game_kit/meshes/meshfixtures.h>
#include <game_kit/meshes/posefixture.h>

#include <skarda/model_mesh.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using game_kit::meshes::SubMeshSpec;
using V = Vantor::Vec3;

// A rigid emitter straight from positions and triangles (no meshlet filler in between).
PfxEmitterMesh rigid(const std::vector<V>& pos, const std::vector<uint32_t>& ibo) {
  PackedMesh p(game_kit::meshes::objectMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}, {{0, 1, 2}}}}),
               PackedMesh::PK_Visual);
  p.vertices.assign(pos.size(), Resources::Vertex{});
  for (size_t i = 0; i < pos.size(); ++i) {
    p.vertices[i].pos[0] = pos[i].x;
    p.vertices[i].pos[1] = pos[i].y;
    p.vertices[i].pos[2] = pos[i].z;
  }
  p.indices = ibo;
  return PfxEmitterMesh(p);
}

void expectNear(const V& a, const V& b, const char* label) {
  EXPECT_NEAR(a.x, b.x, 1e-4f) << label;
  EXPECT_NEAR(a.y, b.y, 1e-4f) << label;
  EXPECT_NEAR(a.z, b.z, 1e-4f) << label;
}

TEST(PfxEmitterMesh, PointsFollowTheWeightsAndTheOneRandomNumber) {
  // Weights 1 and 3.
  const PfxEmitterMesh two = rigid({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {10, 0, 0}, {13, 0, 0}, {10, 1, 0}},
                                   {0, 1, 2, 3, 4, 5});
  ASSERT_EQ(two.triangle.size(), 2u);
  EXPECT_FLOAT_EQ(two.triangle[0].sz, 1.f);
  EXPECT_FLOAT_EQ(two.triangle[1].sz, 3.f);
  EXPECT_FLOAT_EQ(two.triangle[1].prefix, 1.f);

  const PfxEmitterMesh one = rigid({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  struct Case {
    const char* label;
    const PfxEmitterMesh& mesh;
    float rnd;
    V expected;
  };
  // f = 1/3 as a float, 0x55555580 of 2^32: h = 0x5555 and l = 0x5580 give a = sqrt(1/3) and b
  // just above 1/3 over the second triangle.
  const float a = std::sqrt(21845.f / 65535.f), b = 21888.f / 65535.f;
  const V third = {10 * (1 - a) + 13 * a * (1 - b) + 10 * a * b, a * b, 0};
  const Case cases[] = {
      {"start of the only triangle", one, 0, {0, 0, 0}},
      {"f 0.5: sqrt(32768 / 65535) along A to B", one, 0.5f, {std::sqrt(32768.f / 65535.f), 0, 0}},
      {"f 0.25", one, 0.25f, {0.5000038f, 0, 0}},
      {"r 2: the second with f 1/3", two, 0.5f, third},
      {"r 4: the second with f 1, its corner A", two, 1, {10, 0, 0}},
  };
  for (const Case& c : cases) expectNear(c.mesh.randCoord(c.rnd, nullptr), c.expected, c.label);
  // r 0.8 stays in the first triangle.
  const V p = two.randCoord(0.2f, nullptr);
  EXPECT_LT(p.x, 1.01f);

  // Outside 0..1 and NaN are held to the ends.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  expectNear(two.randCoord(nan, nullptr), {0, 0, 0}, "NaN");
  expectNear(two.randCoord(-3, nullptr), {0, 0, 0}, "below");
  expectNear(two.randCoord(7, nullptr), {10, 0, 0}, "above");

  // An empty mesh gives the origin.
  const PfxEmitterMesh none = rigid({}, {});
  EXPECT_TRUE(none.triangle.empty());
  expectNear(none.randCoord(0.5f, nullptr), {0, 0, 0}, "empty");
}

TEST(PfxEmitterMesh, WeightlessFillersAreNeverChosen) {
  // Fillers repeating one far-away vertex, before, between and after the one real triangle.
  const PfxEmitterMesh m =
      rigid({{50, 50, 50}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 0, 0, 0, 0, 1, 2, 3, 0, 0, 0, 0, 0, 0});
  ASSERT_EQ(m.triangle.size(), 5u);
  for (const float rnd : {0.f, 1e-9f, 0.3f, 0.999f, 1.f}) {
    const V p = m.randCoord(rnd, nullptr);
    EXPECT_LE(p.x + p.y, 1.0001f) << rnd;
    EXPECT_GE(p.x, 0.f) << rnd;
    EXPECT_EQ(p.z, 0.f) << rnd;
  }
  // When nothing weighs, the chosen triangle's first corner.
  const PfxEmitterMesh flat = rigid({{5, 6, 7}}, {0, 0, 0, 0, 0, 0});
  expectNear(flat.randCoord(0.5f, nullptr), {5, 6, 7}, "all weightless");
  // Indices past the vertices weigh nothing and read nothing.
  const PfxEmitterMesh broken = rigid({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 9, 0, 1, 2});
  EXPECT_EQ(broken.triangle[0].sz, 0.f);
  EXPECT_LE(broken.randCoord(0, nullptr).x, 1.f);
}

// A skin of n wedges over n positions, a triangle fan over them, each position weighted fully on
// bone 0 at its own place; or, with influences given, on those for every position.
skarda::SoftSkinMesh skin(size_t n, const std::vector<skarda::SoftSkinWeightEntry>& influences = {}) {
  std::vector<skarda::Vec3> pos(n);
  SubMeshSpec s;
  s.material = "SKIN";
  std::vector<std::vector<skarda::SoftSkinWeightEntry>> w(n);
  for (size_t i = 0; i < n; ++i) {
    pos[i] = {float(i), float(i % 7), 1};
    s.wedgePositions.push_back(uint16_t(i));
    w[i] = influences.empty() ? std::vector<skarda::SoftSkinWeightEntry>{{1.f, pos[i], 0}} : influences;
  }
  for (size_t i = 1; i + 1 < n; ++i) s.triangles.push_back({0, uint16_t(i), uint16_t(i + 1)});
  return game_kit::meshes::skinMesh(pos, {s}, w);
}

TEST(PfxEmitterMesh, SkinnedFormAddressesEachSkinsOwnVertices) {
  skarda::ModelMesh mm;
  mm.meshes.push_back(skin(100));
  mm.meshes.push_back(skin(50));
  const PfxEmitterMesh m(mm);
  EXPECT_TRUE(m.vertices.empty());
  ASSERT_EQ(m.vertAnim.size(), 150u);
  ASSERT_EQ(m.triangle.size(), 98u + 48u);
  for (size_t i = 0; i < m.triangle.size(); ++i)
    for (uint32_t id : m.triangle[i].id) {
      EXPECT_GE(id, i < 98 ? 0u : 100u) << i;
      EXPECT_LT(id, i < 98 ? 100u : 150u) << i;
    }
  float sum = 0;
  for (const auto& t : m.triangle) {
    EXPECT_FLOAT_EQ(t.prefix, sum);
    sum += t.sz;
  }
  EXPECT_GT(sum, 0.f);
  // Without a pose each corner is its first bind position, which the weights were made of.
  const V p = m.randCoord(0, nullptr);
  EXPECT_EQ(p.z, 1.f);
}

TEST(PfxEmitterMesh, SkinnedPointsThroughThePoseBones) {
  const Skeleton sk(game_kit::chain(3), nullptr, "HUM.MDS");
  Pose pose;
  pose.setSkeleton(&sk);
  ASSERT_EQ(pose.boneCount(), 3u);
  auto origin = [&](size_t b) { return V{pose.bone(b).at(3, 0), pose.bone(b).at(3, 1), pose.bone(b).at(3, 2)}; };
  ASSERT_NE(origin(0), origin(2));

  struct Case {
    const char* label;
    std::vector<skarda::SoftSkinWeightEntry> influences;
    V expected;
  };
  const V o0 = origin(0), o2 = origin(2);
  const Case cases[] = {
      {"halfway between two bones", {{0.5f, {0, 0, 0}, 0}, {0.5f, {0, 0, 0}, 2}},
       {(o0.x + o2.x) / 2, (o0.y + o2.y) / 2, (o0.z + o2.z) / 2}},
      {"offset in the bone's space", {{1.f, {0, 0, 2}, 2}}, {o2.x, o2.y, o2.z + 2}},
      {"a bone the pose lacks adds nothing", {{0.5f, {0, 0, 0}, 0}, {0.5f, {0, 0, 0}, 40}},
       {o0.x / 2, o0.y / 2, o0.z / 2}},
  };
  for (const Case& c : cases) {
    skarda::ModelMesh mm;
    mm.meshes.push_back(skin(3, c.influences));
    const PfxEmitterMesh m(mm);
    // Every corner skins to the same place, so any point of the triangle is that place.
    expectNear(m.randCoord(0.37f, &pose), c.expected, c.label);
  }
}

}  // namespace
