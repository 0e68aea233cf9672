/*
 * Checks the table of cluster records first as plain bookkeeping, then as a GPU buffer. The plain
 * tests need no device and look at the free list through DrawClustersAccess; the fake fixture
 * records a commit and inspects what it logged; the GPU fixture runs the patch and reads the
 * records back. Data goes one way: alloc, free or a direct edit changes the CPU records, and
 * commit brings the buffer up to date. A direct edit has to be followed by markClusters, or commit
 * does not know of it. The second argument of commit picks the frame slot, 0 or 1 here.
 */
#include "scenedrawingfixture.h"

#include "graphics/drawclusters.h"
#include "graphics/mesh/staticmesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

struct DrawClustersAccess {
  static const std::vector<DrawClusters::Range>& freeList(const DrawClusters& c) { return c.freeList; }
};

namespace {

using Range = DrawClusters::Range;

// Record i gets centre (i, 2, 3) and radius i + 1, so either value tells which source sphere a
// record came from. No radius is 0 or -1, so a live record cannot be mistaken for a freed one.
std::vector<PackedMesh::Cluster> spheres(size_t n) {
  std::vector<PackedMesh::Cluster> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = PackedMesh::Cluster{Vantor::Vec3(float(i), 2, 3), float(i + 1)};
  return out;
}

// Allocates `total` one-meshlet clusters and frees the given runs, in order.
void layout(DrawClusters& c, size_t total, const std::vector<Range>& holes) {
  const auto s = spheres(total);
  c.alloc(s.data(), 0, total, 1, 2);
  // Ranges are half-open while free takes a first index and a count: {10, 18} becomes free(10, 8).
  for (const Range& r : holes) c.free(uint32_t(r.begin), uint32_t(r.end - r.begin));
}

}  // namespace

TEST(DrawClusters, AllocationTakesExactRangesElseCarvesTheLastLargerElseGrows) {
  struct Case {
    const char* what;
    std::vector<Range> holes;
    size_t count;
    uint32_t expect;
    std::vector<Range> left;
  };
  // Carving takes the tail of the range: three out of {10, 18} start at 18 - 3 = 15 and leave {10,
  // 15}, so the range keeps its begin. With no range large enough the table grows, and the new run
  // starts at the old size, 20.
  const Case cases[] = {
      {"ranges of 5 and 8, three wanted", {{0, 5}, {10, 18}}, 3, 15, {{0, 5}, {10, 15}}},
      {"two larger ranges: the last one", {{0, 8}, {10, 18}}, 3, 15, {{0, 8}, {10, 15}}},
      {"an exact range wins at once", {{0, 8}, {10, 13}}, 3, 10, {{0, 8}}},
      {"nothing large enough", {{0, 2}, {10, 12}}, 3, 20, {{0, 2}, {10, 12}}},
  };
  for (const Case& c : cases) {
    DrawClusters clusters;
    layout(clusters, 20, c.holes);
    const auto s = spheres(c.count);
    EXPECT_EQ(clusters.alloc(s.data(), 7, c.count, 1, 2), c.expect) << c.what;
    EXPECT_EQ(DrawClustersAccess::freeList(clusters), c.left) << c.what;
  }
}

TEST(DrawClusters, FreeingMergesWithBothNeighbours) {
  DrawClusters clusters;
  layout(clusters, 10, {{2, 4}, {6, 9}});
  // The freed run [4, 6) touches {2, 4} on its left and {6, 9} on its right, so three pieces must
  // end up as the one range {2, 9}.
  clusters.free(4, 2);
  EXPECT_EQ(DrawClustersAccess::freeList(clusters), (std::vector<Range>{{2, 9}}));
  for (size_t i = 2; i < 9; ++i) {
    EXPECT_EQ(clusters[i].r, -1.f) << i;
    EXPECT_EQ(clusters[i].commandId, 0) << i;
    EXPECT_EQ(clusters[i].firstMeshlet, 0u) << i;
    EXPECT_EQ(clusters[i].instanceId, 0u) << i;
  }
  // The end of a range is exclusive: record 9 is still in use and keeps its radius of 9 + 1.
  EXPECT_EQ(clusters[9].r, 10.f);
}

TEST(DrawClusters, RecordsOfMeshletsAndOfObjects) {
  DrawClusters clusters;
  const auto s = spheres(3);
  // With 0xFFFF for both bucket and command nothing is stored, and the caller gets 0xFFFFFFFF
  // instead of an index. The next allocation therefore still starts at 0.
  EXPECT_EQ(clusters.alloc(s.data(), 4, 3, 0xFFFF, 0xFFFF), 0xFFFFFFFFu);
  EXPECT_EQ(clusters.size(), 0u);

  ASSERT_EQ(clusters.alloc(s.data(), 4, 3, 7, 9), 0u);
  for (uint32_t k = 0; k < 3; ++k) {
    const auto& c = clusters[k];
    EXPECT_EQ(c.pos, Vantor::Vec3(float(k), 2, 3));
    EXPECT_EQ(c.r, float(k + 1));
    EXPECT_EQ(c.bucketId, 7);
    EXPECT_EQ(c.commandId, 9);
    EXPECT_EQ(c.firstMeshlet, 4 + k);
    EXPECT_EQ(c.meshletCount, 1u);
    EXPECT_EQ(c.instanceId, DrawClusters::noInstance);
  }

  StaticMesh mesh;
  // The box is 3 by 4, so its diagonal is 5, which is also the distance of its farthest corner
  // from the origin. The wave amplitude of 2 comes on top and gives the radius 7 expected below.
  mesh.bbox.assign(std::make_pair(Vantor::Vec3(-3, 0, 0), Vantor::Vec3(0, 4, 0)));
  DrawBuckets::Bucket b{&mesh, nullptr, Material()};
  b.mat.waveMaxAmplitude = 2;
  // An object takes a single record that spans all its meshlets, here 5 from meshlet 8 on, where
  // the meshlet overload above made one record per meshlet.
  ASSERT_EQ(clusters.alloc(b, 8, 5, 1, 2), 3u);
  EXPECT_EQ(clusters[3].r, 7.f);
  EXPECT_EQ(clusters[3].firstMeshlet, 8u);
  EXPECT_EQ(clusters[3].meshletCount, 5u);
  EXPECT_EQ(clusters[3].bucketId, 1);
}

TEST_F(SceneDrawingFake, DrawClustersCommitWholeOnAStepElsePatchMarked) {
  DrawClusters clusters;
  auto commit = [&](uint8_t fId, bool& whole) {
    return record([&](auto& enc) { whole = clusters.commit(enc, fId); });
  };
  bool whole = false;
  // Nothing allocated, nothing marked: nothing at all.
  EXPECT_TRUE(commit(0, whole).empty());
  EXPECT_FALSE(whole);

  const auto s = spheres(100);
  clusters.alloc(s.data(), 0, 100, 1, 2);
  // A whole upload reports itself through the return value and leaves no line in the command
  // recording, so the empty list alone does not mean that nothing happened.
  EXPECT_TRUE(commit(0, whole).empty());
  EXPECT_TRUE(whole);
  std::vector<DrawClusters::Cluster> gpu(100);
  fake.readBytes(clusters.ssbo(), gpu.data(), gpu.size() * 32);
  // 100 records of 32 bytes are 3,200 bytes, rounded up to the 4,096 byte step.
  EXPECT_EQ(clusters.ssbo().byteSize(), 4096u);
  EXPECT_EQ(gpu[99].r, 100.f);

  // No mark: nothing recorded.
  EXPECT_TRUE(commit(1, whole).empty());

  clusters[5].pos = Vantor::Vec3(9, 9, 9);
  clusters.markClusters(5);
  // Marks records 40 and 41, which with record 5 makes the three entries of the patch.
  clusters.markClusters(40, 2);
  const auto lines = commit(1, whole);
  EXPECT_FALSE(whole);
  const long push = api.log.find("setPushData 4");
  EXPECT_GE(push, 0);
  // Three entries, one invocation each in groups of 64.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "dispatch 1x1x1"), lines.end());
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](auto& l) { return l.rfind("bind ", 0) == 0; }), 3);

  // 128 clusters are exactly 4,096 bytes; one more crosses the step.
  const auto more = spheres(29);
  clusters.alloc(more.data(), 0, 28, 1, 2);
  commit(0, whole);
  EXPECT_FALSE(whole);
  clusters.alloc(more.data(), 0, 1, 1, 2);
  commit(0, whole);
  EXPECT_TRUE(whole);
  // 129 records need 4,128 bytes, which rounds up to two steps.
  EXPECT_EQ(clusters.ssbo().byteSize(), 8192u);
}

// Objects that move every frame mark the same clusters every frame: each slot's patch buffers are
// filled in place then, and only a larger patch than the slot ever held makes new ones.
TEST_F(SceneDrawingFake, DrawClustersPatchBuffersAreReusedPerSlot) {
  DrawClusters clusters;
  const auto s = spheres(1200);
  clusters.alloc(s.data(), 0, 1200, 1, 2);
  // Gets the full upload out of the way, so that the steps below can only be patches.
  record([&](auto& enc) { clusters.commit(enc, 0); });
  struct Step {
    uint8_t fId;
    size_t marked;
    size_t buffersMade;
  };
  // The rows depend on their order, because a slot's buffers carry over from row to row. 150 fits
  // after 200 was held, 1,100 outgrows both buffers, and the last row shows that slot 1 still has
  // its own.
  const Step steps[] = {
      {0, 3, 2},    // the slot's first patch
      {1, 3, 2},    // the other slot has its own
      {0, 3, 0},    // the same count again
      {1, 3, 0},
      {0, 1, 0},    // smaller
      {0, 200, 1},  // more records than the slot's data buffer holds; the indices still fit
      {0, 150, 0},
      {0, 1100, 2},
      {1, 2, 0},
  };
  for (const Step& st : steps) {
    for (size_t i = 0; i < st.marked; ++i) {
      clusters[i].pos.x += 1;
      clusters.markClusters(i);
    }
    // Cleared after the marking, so that the count covers the commit alone.
    api.log.clear();
    Vantor::CommandBuffer cmd = fake.commandBuffer();
    {
      auto enc = cmd.startEncoding(fake);
      EXPECT_FALSE(clusters.commit(enc, st.fId));
    }
    EXPECT_EQ(made("createBuffer"), st.buffersMade) << int(st.fId) << " " << st.marked;
  }
}

TEST_F(SceneDrawingGpu, DrawClustersPatchProgramScattersMarkedRecords) {
  DrawClusters clusters;
  const auto s = spheres(70);
  clusters.alloc(s.data(), 0, 70, 1, 2);
  auto run = [&](uint8_t fId) {
    Vantor::CommandBuffer cmd = dev->commandBuffer();
    {
      auto enc = cmd.startEncoding(*dev);
      clusters.commit(enc, fId);
    }
    // The copy has to be finished before the buffer is read back, hence the wait.
    dev->submit(cmd).wait();
    std::vector<DrawClusters::Cluster> gpu(clusters.size());
    dev->readBytes(clusters.ssbo(), gpu.data(), gpu.size() * 32);
    return gpu;
  };
  run(0);
  clusters[3].pos        = Vantor::Vec3(-5, 6, 7);
  clusters[3].instanceId = 12;
  clusters[3].commandId  = 33;
  clusters.markClusters(3);
  // free needs no markClusters from the caller: the -1 radii checked below reach the GPU without
  // one.
  clusters.free(64, 3);
  const auto gpu = run(1);
  EXPECT_EQ(gpu[3].pos, Vantor::Vec3(-5, 6, 7));
  EXPECT_EQ(gpu[3].instanceId, 12u);
  EXPECT_EQ(gpu[3].commandId, 33);
  EXPECT_EQ(gpu[3].bucketId, 1);
  for (size_t i = 64; i < 67; ++i) EXPECT_EQ(gpu[i].r, -1.f) << i;
  // Unmarked records keep what the full upload wrote.
  EXPECT_EQ(gpu[67].r, 68.f);
  EXPECT_EQ(gpu[2].pos, Vantor::Vec3(2, 2, 3));
}
