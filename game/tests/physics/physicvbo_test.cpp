/*
 * Triangle lists are fed into a PhysicVbo and read back the way the Bullet library reads them,
 * through one sub-part per segment. A segment is a run of triangles with one material and an
 * optional sector name, and the segments share one index list that grows with each addition.
 * Because growth can move that list, the tests compare raw pointers with its current start.
 * Vertices come either from a caller's array, which the vbo only points to, or from a packed mesh
 * that is converted to metres.
 */
#include <game_kit/logcapture.h>
#include <game_kit/physics/packedmeshes.h>
#include <physics/physicvbo.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using Group = skarda::MaterialGroup;
namespace kit = game_kit::physics;

// All coordinates are finite, so the check that leaves out triangles with bad vertices does not
// interfere in the tests that use these points.
std::vector<btVector3> corners(size_t n) {
  std::vector<btVector3> v;
  for (size_t i = 0; i < n; ++i) v.emplace_back(float(i), float(i % 3), float(i % 5));
  return v;
}

// Both types start as PHY_DOUBLE, which the tests do not expect, so a type that the call fails to
// fill in shows up as a mismatch.
struct SubPart {
  const unsigned char* vb = nullptr;
  int numVerts = 0, vStride = 0, iStride = 0, faces = 0;
  PHY_ScalarType vType = PHY_DOUBLE, iType = PHY_DOUBLE;
  const unsigned char* ib = nullptr;
};

// The pointers in the result lead into the vbo's index list and the vertex array; read them before
// the next addIndex, which may move the list.
SubPart subPart(const PhysicVbo& vbo, int part) {
  SubPart s;
  vbo.getLockedReadOnlyVertexIndexBase(&s.vb, s.numVerts, s.vType, s.vStride, &s.ib, s.iStride, s.faces, s.iType,
                                       part);
  return s;
}

// The second and third index of each triangle are swapped on the way in: 0, 1, 2 is stored as 0,
// 2, 1.
TEST(PhysicVbo, SegmentsAreBoundToTheLiveIndexListWithTheOtherWinding) {
  const auto verts = corners(9);
  PhysicVbo vbo(&verts);
  EXPECT_TRUE(vbo.isEmpty());
  const std::vector<uint32_t> idx = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  // The two numbers are the first index and the count of indices, not of triangles. A count of 0
  // must not leave an empty segment behind.
  vbo.addIndex(idx, 0, 0, Group::WOOD);  // nothing to add
  EXPECT_TRUE(vbo.isEmpty());
  vbo.addIndex(idx, 0, 3, Group::WOOD);
  // Growing the index list moves it; every earlier segment must follow.
  vbo.addIndex(idx, 3, 6, Group::METAL, "ROOM:1");
  EXPECT_EQ(vbo.indices(), (std::vector<uint32_t>{0, 2, 1, 3, 5, 4, 6, 8, 7}));
  ASSERT_EQ(vbo.getNumSubParts(), 2);

  const struct {
    int part;
    size_t off;
    int faces;
  } expect[] = {{0, 0, 1}, {1, 3, 2}};
  // Segment 1 was added from 6 indices, hence 2 faces, and starts behind the 3 indices of segment
  // 0. The strides are in bytes: 12 for three 32-bit indices, 16 for a btVector3 of four floats.
  for (const auto& e : expect) {
    SCOPED_TRACE(e.part);
    const auto s = subPart(vbo, e.part);
    EXPECT_EQ(s.ib, reinterpret_cast<const unsigned char*>(vbo.indices().data() + e.off));
    EXPECT_EQ(s.faces, e.faces);
    EXPECT_EQ(s.iStride, 12);
    EXPECT_EQ(s.iType, PHY_INTEGER);
    EXPECT_EQ(s.vb, reinterpret_cast<const unsigned char*>(verts.data()));
    EXPECT_EQ(s.numVerts, 9);
    EXPECT_EQ(s.vStride, 16);
    EXPECT_EQ(s.vType, PHY_FLOAT);
  }
}

TEST(PhysicVbo, SegmentLookupsOutOfRangeAreNeutral) {
  const auto verts = corners(6);
  PhysicVbo vbo(&verts);
  const std::vector<uint32_t> idx = {0, 1, 2, 3, 4, 5};
  vbo.addIndex(idx, 0, 3, Group::WOOD);
  vbo.addIndex(idx, 3, 3, Group::SNOW, "CAVE:2");
  const struct {
    size_t seg;
    Group mat;
    const char* sector;
  } cases[] = {{0, Group::WOOD, nullptr}, {1, Group::SNOW, "CAVE:2"}, {2, Group::UNDEFINED, nullptr},
               {size_t(-1), Group::UNDEFINED, nullptr}};
  // Besides the first number past the end, the largest size_t is tried, because a bounds check
  // that adds 1 to it would wrap round to 0. A null name alone does not tell a bad number from a
  // segment without a sector.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seg);
    EXPECT_EQ(vbo.materialId(c.seg), c.mat);
    if (c.sector == nullptr)
      EXPECT_EQ(vbo.sectorName(c.seg), nullptr);
    else
      EXPECT_STREQ(vbo.sectorName(c.seg), c.sector);
  }
}

TEST(PhysicVbo, ValidateSectorNameGivesTheStoredString) {
  const auto verts = corners(6);
  const std::string cave = "CAVE:2", hall = "HALL";
  PhysicVbo vbo(&verts);
  const std::vector<uint32_t> idx = {0, 1, 2, 3, 4, 5};
  vbo.addIndex(idx, 0, 3, Group::STONE, hall.c_str());
  vbo.addIndex(idx, 3, 3, Group::STONE, cave.c_str());
  // Same text at another address. The view that comes back must point at the characters given to
  // addIndex, so the vbo keeps that pointer and the caller's string has to outlive both the vbo
  // and the view.
  const std::string saved = "CAVE:2";
  const auto v = vbo.validateSectorName(saved);
  EXPECT_EQ(v.data(), cave.c_str());
  EXPECT_EQ(v.size(), cave.size());
  // Only an exact match counts: a prefix, a longer name, another case and an unknown name each
  // give an empty view.
  for (const char* other : {"", "CAVE", "CAVE:22", "cave:2", "OTHER"}) {
    SCOPED_TRACE(other);
    EXPECT_TRUE(vbo.validateSectorName(other).empty());
  }
}

TEST(PhysicVbo, QuantizedNodesOnlyWhileSegmentsAndTrianglesFitTheTree) {
  // The linked library keeps the sub-part and the triangle number of a node in 31 bits.
  EXPECT_EQ(PhysicVbo::maxQuantizedTriangles, uint64_t(1) << (31 - MAX_NUM_PARTS_IN_BITS));
  const auto verts = corners(3);
  const std::vector<uint32_t> tri = {0, 1, 2};
  for (const size_t segs : {size_t(1), size_t(16), size_t(17)}) {
    SCOPED_TRACE(segs);
    PhysicVbo vbo(&verts);
    for (size_t i = 0; i < segs; ++i) vbo.addIndex(tri, 0, 3, Group::STONE);
    EXPECT_EQ(vbo.useQuantization(), segs <= 16);
  }
  // Indices only: no shape is built over them.
  for (const uint64_t tris : {PhysicVbo::maxQuantizedTriangles, PhysicVbo::maxQuantizedTriangles + 1}) {
    SCOPED_TRACE(tris);
    std::vector<uint32_t> big(size_t(tris) * 3);
    // The indices repeat 0, 1, 2, so three vertices are enough for a list of this length and no
    // triangle is refused, which would lower the count under test.
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint32_t(i % 3);
    PhysicVbo vbo(&verts);
    vbo.addIndex(big, 0, big.size(), Group::STONE);
    EXPECT_EQ(vbo.useQuantization(), tris <= PhysicVbo::maxQuantizedTriangles);
  }
}

TEST(PhysicVbo, FromAPackedMeshKeepsCollidableSubMeshesInMetres) {
  auto pm = kit::packedMesh({{0, 0, 0}, {100, 0, 0}, {0, 0, 100}, {0, 200, 0}},
                            {{Group::WOOD, false, {0, 1, 2}},
                             {Group::METAL, true, {0, 1, 3}},
                             {Group::EARTH, false, {}},
                             {Group::SNOW, false, {1, 2, 3, 0, 2, 3}}});
  PhysicVbo vbo(std::move(pm));
  // Of the four sub-meshes the second has collision disabled and the third has no indices. Segment
  // 1 is therefore the fourth sub-mesh: segment numbers are not sub-mesh numbers.
  ASSERT_EQ(vbo.segmentList().size(), 2u);
  EXPECT_EQ(vbo.materialId(0), Group::WOOD);
  EXPECT_EQ(vbo.materialId(1), Group::SNOW);
  // The size of a segment counts triangles, so 6 indices give 2.
  EXPECT_EQ(vbo.segmentList()[1].size, 2);
  const auto s = subPart(vbo, 1);
  const auto* ib = reinterpret_cast<const uint32_t*>(s.ib);
  EXPECT_EQ(std::vector<uint32_t>(ib, ib + 6), (std::vector<uint32_t>{1, 3, 2, 0, 3, 2}));
  const auto* vb = reinterpret_cast<const float*>(s.vb);
  // Vertex i begins at float 4 * i. Vertex 1 has x = 100 cm and reads as 1 m; vertex 3 has y = 200
  // cm and reads as 2 m.
  EXPECT_FLOAT_EQ(vb[4 * 1 + 0], 1.f);
  EXPECT_FLOAT_EQ(vb[4 * 3 + 1], 2.f);
}

TEST(PhysicVbo, TrianglesWithVerticesThatAreNoNumbersAreLeftOut) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  std::vector<btVector3> verts = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {nan, 0, 0}, {0, inf, 0}, {0, 0, -inf}};
  game_kit::LogCapture log;
  PhysicVbo vbo(&verts);
  // Five triangles, of which only the second, 0, 1, 2, can stay: the others use the NaN vertex 3,
  // the infinite vertices 4 and 5, or index 9 where there are only 6 vertices.
  const std::vector<uint32_t> idx = {0, 1, 3, 0, 1, 2, 4, 1, 2, 2, 1, 5, 0, 1, 9};
  vbo.addIndex(idx, 0, idx.size(), Group::STONE);
  EXPECT_EQ(vbo.indices(), (std::vector<uint32_t>{0, 2, 1}));
  size_t errors = 0;
  // Four triangles were refused but one error is expected, so a broken mesh does not flood the
  // log.
  for (const auto& l : log.lines()) errors += l.mode == Vantor::Log::Error ? 1 : 0;
  EXPECT_EQ(errors, 1u);

  // Nothing usable at all gives no segment.
  PhysicVbo none(&verts);
  none.addIndex(std::vector<uint32_t>{3, 4, 5}, 0, 3, Group::STONE);
  EXPECT_TRUE(none.isEmpty());

  // A long run of refused triangles after a good segment: the good one still points into the list.
  PhysicVbo after(&verts);
  after.addIndex(std::vector<uint32_t>{0, 1, 2}, 0, 3, Group::WOOD);
  std::vector<uint32_t> bad;
  for (int i = 0; i < 3000; ++i) bad.insert(bad.end(), {3, 4, 5});
  after.addIndex(bad, 0, bad.size(), Group::STONE);
  ASSERT_EQ(after.getNumSubParts(), 1);
  EXPECT_EQ(subPart(after, 0).ib, reinterpret_cast<const unsigned char*>(after.indices().data()));
  // Building the tree makes the library read the triangles through the segment's pointer, so a
  // pointer left over from before the list moved would be used here.
  btBvhTriangleMeshShape shape(&after, after.useQuantization(), true);
}

}  // namespace
