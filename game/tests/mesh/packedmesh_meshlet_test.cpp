/*
 * Drives single meshlets by hand, from inserting triangles through bounds and merging to the flush
 * into the package buffers. A meshlet holds up to 64 vertex slots and 64 triangles, its corners
 * being one-byte slot numbers. Flushing appends a fixed-size block, so meshlet k starts at vertex
 * 64k, index 192k and byte 256k, and expectWorldLayout checks a block by those offsets. The tables
 * build a fresh meshlet per case, so no state passes from one case to the next.
 */
#include <game_kit/meshes/meshfixtures.h>
#include <graphics/mesh/packedmesh.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace {

using Meshlet = PackedMesh::Meshlet;
using Vert    = PackedMesh::Vert;

Vert v(std::uint32_t i) {
  return {i, i};
}

// A meshlet whose first n slots hold the vertices 0..n-1 and no triangle.
Meshlet withSlots(int n) {
  Meshlet m;
  for (int i = 0; i < n; ++i) m.vert[i] = v(std::uint32_t(i));
  m.vertSz = std::uint8_t(n);
  return m;
}

// A meshlet with t triangles over slots 0..2 in distinct triples (t at most 64).
Meshlet withTriangles(int t) {
  // Ten slots are enough because triangles are told apart by the two decimal digits of i: i = 63
  // gives (3, 6, 9). Staying within slots 0..9 also lets the flush test use these meshlets with
  // only twelve positions.
  Meshlet m = withSlots(10);
  for (int i = 0; i < t; ++i) {
    m.indexes[3 * i]     = std::uint8_t(i % 10);
    m.indexes[3 * i + 1] = std::uint8_t((i / 10) % 10);
    m.indexes[3 * i + 2] = std::uint8_t(9 - i % 7);
  }
  // The count is in indices, not triangles; the full 3 * 64 = 192 still fits the byte.
  m.indSz = std::uint8_t(3 * t);
  return m;
}

// Each case names a starting meshlet, the three corners to insert and the state expected
// afterwards. Acceptance and growth are separate results: a triangle that is already stored is
// accepted while indSz stays as it was.
TEST(PackedMeshMeshlet, InsertTakesSlotsOrRefuses) {
  struct Case {
    const char* name;
    std::function<Meshlet()> start;
    Vert a, b, c;
    bool accepted;
    int vertSz, indSz;
    std::array<int, 3> lastTriple;  // the slots of the last stored triangle, when one was stored
  };
  const std::vector<Case> cases = {
      {"empty meshlet, three new", [] { return Meshlet(); }, v(7), v(8), v(9), true, 3, 3, {0, 1, 2}},
      {"a repeated new vertex takes two slots",
       [] { return Meshlet(); },
       v(7),
       v(7),
       v(9),
       true,
       3,
       3,
       {0, 1, 2}},
      {"known corners reuse their slots",
       [] { return withSlots(5); },
       v(4),
       v(9),
       v(1),
       true,
       6,
       3,
       {4, 5, 1}},
      {"63 slots: two new vertices refused",
       [] { return withSlots(63); },
       v(0),
       v(100),
       v(101),
       false,
       63,
       0,
       {}},
      {"63 slots: one new vertex accepted",
       [] { return withSlots(63); },
       v(0),
       v(1),
       v(100),
       true,
       64,
       3,
       {0, 1, 63}},
      {"63 triangles: one more fits",
       [] { return withTriangles(63); },
       v(1),
       v(2),
       v(3),
       true,
       10,
       192,
       {1, 2, 3}},
      {"64 triangles: none fits", [] { return withTriangles(64); }, v(1), v(2), v(3), false, 10, 192, {}},
      {"64 triangles: not even a copy",
       [] { return withTriangles(64); },
       v(0),
       v(0),
       v(9),
       false,
       10,
       192,
       {}},
      {"a stored triangle in its order is not added again",
       [] {
         Meshlet m    = withSlots(3);
         m.indexes[0] = 0, m.indexes[1] = 1, m.indexes[2] = 2, m.indSz = 3;
         return m;
       },
       v(0),
       v(1),
       v(2),
       true,
       3,
       3,
       {0, 1, 2}},
      {"a rotated copy is added",
       [] {
         // Only the same corner order counts as a duplicate: (1, 2, 0) has the winding of (0, 1,
         // 2) and is still stored as a second triangle.
         Meshlet m    = withSlots(3);
         m.indexes[0] = 0, m.indexes[1] = 1, m.indexes[2] = 2, m.indSz = 3;
         return m;
       },
       v(1),
       v(2),
       v(0),
       true,
       3,
       6,
       {1, 2, 0}},
      {"a match across triangle boundaries does not count",
       [] {
         Meshlet m                 = withSlots(3);
         // The run 0, 1, 2 sits at indices 1 to 3, spanning both triangles. The duplicate search
         // must step by three, or it would take this run for a stored triangle.
         const std::uint8_t idx[6] = {2, 0, 1, 2, 1, 0};
         std::memcpy(m.indexes, idx, 6);
         m.indSz = 6;
         return m;
       },
       v(0),
       v(1),
       v(2),
       true,
       3,
       9,
       {0, 1, 2}},
      {"the last of equal slots counts",
       [] {
         Meshlet m = withSlots(3);
         // Slots 0 and 2 now both hold v(0). The lookup settles on slot 2, and the new v(5) goes
         // to slot 3.
         m.vert[2] = v(0);
         return m;
       },
       v(0),
       v(1),
       v(5),
       true,
       4,
       3,
       {2, 1, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Meshlet m            = c.start();
    const Meshlet before = m;
    EXPECT_EQ(m.insert(c.a, c.b, c.c), c.accepted);
    EXPECT_EQ(m.vertSz, c.vertSz);
    EXPECT_EQ(m.indSz, c.indSz);
    if (!c.accepted) {
      // The whole struct is compared, so a vertex written beyond vertSz before the refusal would
      // show up even with both counts intact.
      EXPECT_EQ(std::memcmp(&m, &before, sizeof(Meshlet)), 0) << "a refused triangle changes nothing";
      continue;
    }
    // Skipped for an accepted duplicate, where no new triangle exists to look at.
    if (m.indSz > before.indSz) {
      const int at = m.indSz - 3;
      // The outer parentheses keep the macro from splitting the braced list at its commas.
      EXPECT_EQ((std::array<int, 3>{m.indexes[at], m.indexes[at + 1], m.indexes[at + 2]}), c.lastTriple);
      EXPECT_EQ(m.vert[m.indexes[at]], c.a);
      EXPECT_EQ(m.vert[m.indexes[at + 1]], c.b);
      EXPECT_EQ(m.vert[m.indexes[at + 2]], c.c);
    }
  }
}

// Clearing resets the two counts only. Old array contents stay behind, so slots at or past vertSz
// and indices at or past indSz carry no meaning.
TEST(PackedMeshMeshlet, ClearKeepsTheArrays) {
  Meshlet m;
  ASSERT_TRUE(m.insert(v(4), v(5), v(6)));
  m.clear();
  EXPECT_EQ(m.vertSz, 0);
  EXPECT_EQ(m.indSz, 0);
  EXPECT_EQ(m.vert[1], v(5));
  EXPECT_EQ(m.indexes[2], 2);
  EXPECT_TRUE(m.validate());
}

// The centre becomes the midpoint of the farthest pair of vertices, and the radius then reaches to
// the farthest vertex from that centre. Without two distinct points the old centre is kept and
// just the radius is computed, e.g. (7, 7, 10) seen from (7, 7, 7) gives 3.
TEST(PackedMeshMeshlet, BoundsSpanTheFarthestPair) {
  struct Case {
    const char* name;
    std::vector<skarda::Vec3> points;
    Vantor::Vec3 pos;
    float r;
  };
  const Vantor::Vec3 preset(7, 7, 7);
  const std::vector<Case> cases = {
      {"no vertex leaves the centre", {}, preset, 0.f},
      {"one vertex leaves the centre", {{7, 7, 10}}, preset, 3.f},
      {"all at one point leave the centre", {{7, 7, 9}, {7, 7, 9}}, preset, 2.f},
      {"midpoint of the farthest pair", {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}}, {1, 0.5f, 0}, std::sqrt(1.25f)},
      {"the first of equally far pairs",
       {{0, 0, 0}, {3, 4, 0}, {5, 0, 0}},
       {1.5f, 2.f, 0},
       std::sqrt(16.25f)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Meshlet m;
    for (std::size_t i = 0; i < c.points.size(); ++i) m.vert[i] = {std::uint32_t(i), 0};
    m.vertSz     = std::uint8_t(c.points.size());
    m.bounds.pos = preset;
    // A stale radius that no case expects, so an update that leaves it alone fails even with no
    // vertices.
    m.bounds.r   = 99;
    m.updateBounds(c.points);
    EXPECT_EQ(m.bounds.pos, c.pos);
    EXPECT_FLOAT_EQ(m.bounds.r, c.r);
  }
}

TEST(PackedMeshMeshlet, MergeHelpers) {
  Meshlet a, b;
  ASSERT_TRUE(a.insert(v(1), v(2), v(3)));
  ASSERT_TRUE(b.insert(v(4), v(5), v(6)));
  ASSERT_TRUE(b.insert(v(6), v(5), v(7)));
  a.bounds = {{0, 0, 0}, 1.f};
  b.bounds = {{3, 0, 0}, 2.f};
  // The centres are 3 apart and the radii add up to 1 + 2 = 3; the comparison is strict.
  EXPECT_FALSE(a.hasIntersection(b)) << "touching spheres do not intersect";
  b.bounds.r = 2.5f;
  EXPECT_TRUE(a.hasIntersection(b));
  // The squared distance between the centres, 3² = 9, with the radii left out.
  EXPECT_FLOAT_EQ(a.qDistance(b), 9.f);

  ASSERT_TRUE(a.canMerge(b));
  a.merge(b);
  EXPECT_EQ(a.vertSz, 7);
  EXPECT_EQ(a.indSz, 9);
  // The indices of b move up by the three slots a already had: 0, 1, 2, 2, 1, 3 become 3, 4, 5, 5,
  // 4, 6.
  const std::uint8_t expect[9] = {0, 1, 2, 3, 4, 5, 5, 4, 6};
  EXPECT_EQ(std::memcmp(a.indexes, expect, 9), 0);
  EXPECT_EQ(a.vert[6], v(7));

  Meshlet full = withSlots(60), extra;
  ASSERT_TRUE(extra.insert(v(1), v(2), v(3)));
  ASSERT_TRUE(extra.insert(v(4), v(5), v(6)));
  // Room is judged by summing slot counts, 60 + 6 = 66 > 64, although the six vertices of extra
  // are already among those of full.
  EXPECT_FALSE(full.canMerge(extra));
  const Meshlet before = full;
  full.merge(extra);
  EXPECT_EQ(std::memcmp(&full, &before, sizeof(Meshlet)), 0) << "without room nothing is merged";
}

// One meshlet of a world package, as the GPU programs read it.
void expectWorldLayout(const Meshlet& m, const PackedMesh& out, std::size_t k, const skarda::Mesh& src) {
  SCOPED_TRACE("meshlet " + std::to_string(k));
  const std::size_t base = 64 * k;
  for (std::size_t i = 0; i < 64; ++i) {
    const auto& vx = out.vertices[base + i];
    if (i < m.vertSz) {
      // A slot is a pair of source ids: first selects the position, second the normal and texture
      // coordinates.
      const auto& p = src.vertices[m.vert[i].first];
      const auto& f = src.features[m.vert[i].second];
      EXPECT_EQ((std::array<float, 3>{vx.pos[0], vx.pos[1], vx.pos[2]}),
                (std::array<float, 3>{p.x, p.y, p.z}));
      EXPECT_EQ((std::array<float, 3>{vx.norm[0], vx.norm[1], vx.norm[2]}),
                (std::array<float, 3>{f.normal.x, f.normal.y, f.normal.z}));
      EXPECT_EQ(vx.uv[0], f.texture.x);
      EXPECT_EQ(vx.uv[1], f.texture.y);
      EXPECT_EQ(vx.color, 0xFFFFFFFFu);
    } else {
      const Resources::Vertex zero{};
      EXPECT_EQ(std::memcmp(&vx, &zero, sizeof(zero)), 0) << "filler " << i;
    }
  }
  // Unused indices repeat base + triangle count, which makes triangles without area. One triangle
  // in meshlet 1 pads with 64 + 1 = 65.
  for (std::size_t i = 0; i < 192; ++i)
    EXPECT_EQ(out.indices[192 * k + i], i < m.indSz ? base + m.indexes[i] : base + m.indSz / 3)
        << "index " << i;
  const std::uint8_t* b = out.indices8.data() + 256 * k;
  // Three slot numbers and a zero byte make up an entry. Entry 63 is checked apart, since its
  // content depends on whether the meshlet is full.
  for (std::size_t t = 0; t < 63; ++t) {
    const bool used         = 3 * t < m.indSz;
    const std::uint8_t e[4] = {used ? m.indexes[3 * t] : std::uint8_t(0),
                               used ? m.indexes[3 * t + 1] : std::uint8_t(0),
                               used ? m.indexes[3 * t + 2] : std::uint8_t(0), 0};
    EXPECT_EQ(std::memcmp(b + 4 * t, e, 4), 0) << "slot " << t;
  }
  // With fewer than 64 triangles the last entry is free and carries the counts: triangles in byte
  // 254, vertices in byte 255. In a full block the 64th triangle takes that entry and byte 255 is
  // 0.
  if (m.indSz < 192) {
    const std::uint8_t trailer[4] = {m.indexes[0], m.indexes[0], std::uint8_t(m.indSz / 3), m.vertSz};
    EXPECT_EQ(std::memcmp(b + 252, trailer, 4), 0);
  } else {
    const std::uint8_t last[4] = {m.indexes[189], m.indexes[190], m.indexes[191], 0};
    EXPECT_EQ(std::memcmp(b + 252, last, 4), 0) << "a full meshlet has no trailer";
  }
}

TEST(PackedMeshMeshlet, FlushWritesTheBlockLayout) {
  // Positions 0..11 with features of their own; meshlets of one triangle, of 63 and of 64.
  std::vector<skarda::Vec3> pos;
  for (int i = 0; i < 12; ++i) pos.push_back({float(i), float(2 * i), float(-i)});
  auto src = game_kit::meshes::worldMesh(pos, {});

  Meshlet one;
  ASSERT_TRUE(one.insert({3, 3}, {5, 5}, {4, 4}));
  one.bounds  = {{1, 2, 3}, 4};
  Meshlet m63 = withTriangles(63), m64 = withTriangles(64);

  // Built from a mesh without triangles, so the package starts with empty buffers and serves here
  // as their holder.
  PackedMesh out(src, PackedMesh::PK_Visual, false);
  ASSERT_TRUE(out.vertices.empty());
  one.flush(out.vertices, out.indices, out.indices8, out.meshletBounds, src);
  m63.flush(out.vertices, out.indices, out.indices8, out.meshletBounds, src);
  m64.flush(out.vertices, out.indices, out.indices8, out.meshletBounds, src);
  Meshlet empty;
  // Flushing an empty meshlet appends nothing, which the size checks for three blocks below rely
  // on.
  empty.flush(out.vertices, out.indices, out.indices8, out.meshletBounds, src);

  ASSERT_EQ(out.vertices.size(), 3u * 64);
  ASSERT_EQ(out.indices.size(), 3u * 192);
  ASSERT_EQ(out.indices8.size(), 3u * 256);
  ASSERT_EQ(out.meshletBounds.size(), 3u);
  EXPECT_EQ(out.meshletBounds[0].pos, Vantor::Vec3(1, 2, 3));
  expectWorldLayout(one, out, 0, src);
  expectWorldLayout(m63, out, 1, src);
  expectWorldLayout(m64, out, 2, src);
  EXPECT_EQ(out.indices[3], 1u) << "one triangle pads with its base + 1";
  EXPECT_EQ(out.indices8[252], 0);
  EXPECT_EQ(out.indices8[254], 1);
  EXPECT_EQ(out.indices8[255], 3);
}

// For object meshes the pair in a slot means position and wedge. Vertex 0 here is {2, 0}: place
// and position id come from position 2, normal and texture from wedge 0. The id and skeletal
// arguments are optional pointers, and giving skeletal data sends the vertices to verticesA
// instead of vertices.
TEST(PackedMeshMeshlet, ObjectFlushCarriesPositionIds) {
  const std::vector<skarda::Vec3> pos{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
  const auto mrm     = game_kit::meshes::objectMesh(pos, {{{2, 0, 1, 2}, {}}});
  const auto& wedges = mrm.sub_meshes[0].wedges;

  Meshlet m;
  ASSERT_TRUE(m.insert({2, 0}, {0, 1}, {1, 2}));
  std::vector<Resources::Vertex> vertices;
  std::vector<Resources::VertexA> verticesA;
  std::vector<std::uint32_t> indices, ids;
  std::vector<std::uint8_t> bytes;
  m.flush(vertices, verticesA, indices, bytes, &ids, mrm.positions, wedges, nullptr);
  ASSERT_EQ(vertices.size(), 64u);
  ASSERT_EQ(ids.size(), 64u);
  EXPECT_TRUE(verticesA.empty());
  EXPECT_EQ((std::vector<std::uint32_t>(ids.begin(), ids.begin() + 4)),
            (std::vector<std::uint32_t>{2, 0, 1, 0xFFFFFFFF}));
  EXPECT_EQ(ids[63], 0xFFFFFFFFu);
  EXPECT_EQ(vertices[0].pos[0], 3.f);
  EXPECT_EQ(vertices[1].norm[2], 2.f) << "normal of wedge 1";
  EXPECT_EQ(vertices[2].uv[0], 2.f) << "texture of wedge 2";

  // Skeletal data is indexed by position, so entry 2 surfaces at vertex 0, whose pair starts with
  // 2.
  std::vector<PackedMesh::SkeletalData> skel(3);
  skel[2].boneIndices[1]    = 7;
  skel[2].weights[1]        = 0.5f;
  skel[2].localPositions[1] = {9, 8, 7};
  // A flush appends, so vertices from the first call would otherwise remain and break the check
  // that the skinned path writes none.
  vertices.clear();
  indices.clear();
  bytes.clear();
  m.flush(vertices, verticesA, indices, bytes, nullptr, mrm.positions, wedges, &skel);
  ASSERT_EQ(verticesA.size(), 64u);
  EXPECT_TRUE(vertices.empty());
  EXPECT_EQ(verticesA[0].boneId[1], 7);
  EXPECT_EQ(verticesA[0].weights[1], 0.5f);
  EXPECT_EQ(verticesA[0].pos[1][0], 9.f);
  EXPECT_EQ(verticesA[0].color, 0xFFFFFFFFu);
  // Slot 5 lies past the three used ones; a color of 0 marks a filler, against 0xFFFFFFFF for a
  // real vertex.
  EXPECT_EQ(verticesA[5].color, 0u);
  EXPECT_EQ(indices[10], 1u);
}

}  // namespace
