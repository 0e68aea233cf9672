/*
 * Builds BSP streams in memory, reads them through BspTree::load and checks the nodes, leaves,
 * polygons, sectors and light points that come out. Several tests go through tree_stream, which
 * lays out polygons, tree and end in that order, and load, which hands back the tree once its
 * reader is gone; others add chunks by hand where their order or their damage is the point. The
 * version passed to load has to agree with the node layout in the bytes, because a node carries
 * its lod value only in the first version.
 */
#include "world_support.h"

#include <skarda/errors.h>
#include <skarda/world/bsp_tree.h>
#include <skarda_kit/bsp_builder.h>
#include <skarda_kit/byte_writer.h>
#include <skarda_kit/chunk_builder.h>
#include <skarda_kit/log_capture.h>

#include <gtest/gtest.h>

namespace {
using namespace skarda;
using namespace skarda_kit;

BspTree load(const std::vector<std::byte>& bytes, std::uint32_t version) {
  const auto r = world_test::reader(bytes);
  BspTree tree;
  tree.load(r.get(), version);
  return tree;
}

// node_count is written as given, independent of the length of nodes, so a test can announce more
// nodes than follow. The leaf count is written as 0; leaves are still found, since the reader
// collects them from the nodes themselves.
std::vector<std::byte> tree_stream(std::uint32_t node_count, const std::vector<BspNodeFixture>& nodes,
                                   bool lod, const std::vector<std::uint32_t>& polygons = {0, 1, 2, 3}) {
  ChunkBuilder b;
  b.add(bsp_chunk::polygons, bsp_polygons_payload(polygons));
  b.add(bsp_chunk::tree, bsp_tree_payload(node_count, 0, nodes, lod));
  b.add(bsp_chunk::end, {std::byte{66}});
  return b.data();
}

TEST(BspTreeReader, SmallTreePerVersion) {
  struct Case {
    std::uint32_t version;
    bool lod;
  };
  // The last case passes 0x12345678 with bytes laid out for the second version: it has to load
  // just like that version, and without a warning.
  const Case cases[] = {{bsp_version_first, true}, {bsp_version_second, false}, {0x12345678, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    LogCapture log;
    const auto tree = load(small_bsp(c.lod ? bsp_version_first : bsp_version_second), c.version);
    EXPECT_TRUE(log.texts(LogLevel::WARNING, "BspTree").empty());
    EXPECT_TRUE(log.texts(LogLevel::ERROR, "BspTree").empty());
    EXPECT_TRUE(log.contains(LogLevel::INFO, "BspTree", "Parsing chunk c040"));
    EXPECT_EQ(tree.mode, BspTreeType::OUTDOOR);
    EXPECT_EQ(tree.polygon_indices, (std::vector<std::uint32_t>{2, 0, 1}));
    ASSERT_EQ(tree.nodes.size(), 3u);
    const auto& root = tree.nodes[0];
    EXPECT_EQ(root.parent_index, -1);
    EXPECT_EQ(root.front_index, 1);
    EXPECT_EQ(root.back_index, 2);
    EXPECT_EQ(root.plane, (Vec4{0, 1, 0, 5}));
    EXPECT_EQ(root.lod, c.lod ? 7 : 0);
    EXPECT_EQ(tree.nodes[1].parent_index, 0);
    EXPECT_EQ(tree.nodes[2].parent_index, 0);
    EXPECT_EQ(tree.leaf_node_indices, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(tree.leaf_polygons, (std::vector<std::uint32_t>{0, 1, 2}));
    ASSERT_EQ(tree.light_points.size(), 2u);
    EXPECT_EQ(tree.light_points[1], (Vec3{4, 5, 6}));
  }
}

TEST(BspTreeReader, NodeShapes) {
  using N = BspNodeFixture;
  struct Case {
    const char* label;
    std::uint32_t node_count;
    std::vector<N> nodes;
    std::vector<std::array<int, 3>> links;  // front, back, parent per node
    std::vector<std::uint64_t> leaves;
  };
  // Flag 0x01 announces a front child and 0x02 a back child; 0x04 and 0x08 mark them as leaves.
  // Nodes are stored depth first, front before back: in the third case the root's front child is
  // node 1, whose leaves are 2 and 3, so the root's back child comes only at 4. A link of -1 means
  // none.
  const Case cases[] = {
      {"single leaf", 1, {N::leaf_of(0, 2)}, {{-1, -1, -1}}, {0}},
      {"inner node without children", 5, {N::inner(0)}, {{-1, -1, -1}}, {}},
      {"front subtree before back child",
       5,
       {N::inner(0x01 | 0x02 | 0x08), N::inner(0x01 | 0x02 | 0x04 | 0x08), N::leaf_of(0, 1), N::leaf_of(1, 1),
        N::leaf_of(2, 1)},
       {{1, 4, -1}, {2, 3, 0}, {-1, -1, 1}, {-1, -1, 1}, {-1, -1, 0}},
       {2, 3, 4}},
      {"back child only, inner",
       3,
       {N::inner(0x02), N::inner(0x01 | 0x04), N::leaf_of(3, 1)},
       {{-1, 1, -1}, {2, -1, 0}, {-1, -1, 1}},
       {2}},
  };
  for (const bool first : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (first ? " first" : " second"));
      const auto tree =
          load(tree_stream(c.node_count, c.nodes, first), first ? bsp_version_first : bsp_version_second);
      ASSERT_EQ(tree.nodes.size(), c.links.size());
      for (std::size_t i = 0; i < c.links.size(); ++i) {
        EXPECT_EQ(tree.nodes[i].front_index, c.links[i][0]) << i;
        EXPECT_EQ(tree.nodes[i].back_index, c.links[i][1]) << i;
        EXPECT_EQ(tree.nodes[i].parent_index, c.links[i][2]) << i;
      }
      EXPECT_EQ(tree.leaf_node_indices, c.leaves);
    }
  }
}

TEST(BspTreeReader, LeafPolygonsAreSortedWithRepeatsAndClipped) {
  using N = BspNodeFixture;
  // Ranges index the polygon list {9, 4, 7, 1}: (1, 3) takes 4, 7, 1 and (0, 2) takes 9, 4.
  // Polygon 4 lies in both leaves and stays twice after sorting.
  const auto overlapping =
      load(tree_stream(3, {N::inner(0x0F), N::leaf_of(1, 3), N::leaf_of(0, 2)}, false, {9, 4, 7, 1}),
           bsp_version_second);
  EXPECT_EQ(overlapping.leaf_polygons, (std::vector<std::uint32_t>{1, 4, 4, 7, 9}));

  LogCapture log;
  // Of (2, 100) only index 2 exists, which gives 7. The second range starts far past the list, and
  // its end wraps to 0x10 in 32 bits, so a wrapped sum must not make it look valid. Both leaves
  // together log one warning.
  const auto clipped = load(
      tree_stream(3, {N::inner(0x0F), N::leaf_of(2, 100), N::leaf_of(0xFFFFFFF0, 0x20)}, false, {5, 6, 7}),
      bsp_version_second);
  EXPECT_EQ(clipped.leaf_polygons, (std::vector<std::uint32_t>{7}));
  EXPECT_EQ(log.texts(LogLevel::WARNING, "BspTree").size(), 1u);
}

TEST(BspTreeReader, ChunkOrderUnknownChunksAndOutdoors) {
  ChunkBuilder b;
  b.add(bsp_chunk::light, bsp_light_payload({{1, 1, 1}}));  // before the tree: no leaves yet
  b.add(bsp_chunk::header, bsp_header_payload(0));
  b.add(bsp_chunk::tree, bsp_tree_payload(1, 1, {BspNodeFixture::leaf_of(0, 0)}, false));
  b.add(std::uint16_t{0xC0AA}, ByteWriter().u32(1).u32(2).data());
  b.add(bsp_chunk::outdoors, bsp_outdoors_payload({{"ROOM_A", {0}, {3, 4}}, {"ROOM_B", {}, {}}}, {3, 4, 8}));
  b.add(bsp_chunk::end, {std::byte{66}});
  b.add(bsp_chunk::header, bsp_header_payload(1));  // behind the end: not read
  LogCapture log;
  const auto r = world_test::reader(b.data());
  BspTree tree;
  tree.load(r.get(), bsp_version_second);
  EXPECT_TRUE(tree.light_points.empty());
  EXPECT_EQ(tree.mode, BspTreeType::INDOOR);
  ASSERT_EQ(tree.sectors.size(), 2u);
  EXPECT_EQ(tree.sectors[0].name, "ROOM_A");
  EXPECT_EQ(tree.sectors[0].node_indices, (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(tree.sectors[0].portal_polygon_indices, (std::vector<std::uint32_t>{3, 4}));
  EXPECT_EQ(tree.sectors[1].name, "ROOM_B");
  EXPECT_EQ(tree.portal_polygon_indices, (std::vector<std::uint32_t>{3, 4, 8}));
  EXPECT_TRUE(log.contains(LogLevel::INFO, "BspTree", "Parsing chunk c0aa"));
  // The trailing header chunk takes 12 bytes, so the reader has to stop exactly behind the end
  // chunk and its one payload byte.
  EXPECT_EQ(r->tell(), b.size() - 12);
}

TEST(BspTreeReader, CountsTheStreamCannotHold) {
  // The first count, 0x40000000 indices of four bytes, needs 0x100000000 bytes, which is 0 in
  // 32-bit arithmetic. The last payload has one leaf in its tree but a light chunk with no bytes
  // for that leaf's light point.
  const std::vector<std::vector<std::byte>> payloads[] = {
      {chunk(bsp_chunk::polygons, ByteWriter().u32(0x40000000).u32(1).data())},
      {chunk(bsp_chunk::outdoors, ByteWriter().u32(0x10000000).data())},
      {chunk(bsp_chunk::outdoors, ByteWriter().u32(1).line("R").u32(0x7FFFFFFF).u32(0).data())},
      {chunk(bsp_chunk::tree, bsp_tree_payload(1, 1, {BspNodeFixture::leaf_of(0, 0)}, false)),
       chunk(bsp_chunk::light, {})},
  };
  for (const auto& parts : payloads) {
    std::vector<std::byte> bytes;
    for (const auto& p : parts) bytes.insert(bytes.end(), p.begin(), p.end());
    EXPECT_THROW(load(bytes, bsp_version_second), ParserError);
  }
  // Node and leaf counts only reserve room.
  const auto tree = load(tree_stream(0xFFFFFFFF, {BspNodeFixture::inner(0)}, false), bsp_version_second);
  EXPECT_EQ(tree.nodes.size(), 1u);
}

// A chain of front children is flat in the file; the reader must not follow it natively.
TEST(BspTreeReader, DeepTreesDoNotRecurse) {
  constexpr int depth = 100000;
  std::vector<BspNodeFixture> nodes(depth, BspNodeFixture::inner(0x01));
  // The last inner node also flags its front child as a leaf. That leaf gets index 100000, with
  // node 99999 as its parent.
  nodes.back() = BspNodeFixture::inner(0x01 | 0x04);
  nodes.push_back(BspNodeFixture::leaf_of(0, 1));
  const auto tree = load(tree_stream(depth + 1, nodes, true), bsp_version_first);
  ASSERT_EQ(tree.nodes.size(), static_cast<std::size_t>(depth + 1));
  EXPECT_EQ(tree.nodes.back().parent_index, depth - 1);
  EXPECT_EQ(tree.leaf_node_indices, (std::vector<std::uint64_t>{depth}));
}

TEST(BspTreeReader, TruncatedTreeEnds) {
  auto bytes = small_bsp(bsp_version_first);
  // The cut leaves a stream without its end chunk. Loading must return rather than throw; how many
  // of the three nodes survive is left open.
  bytes.resize(40);
  const auto tree = load(bytes, bsp_version_first);
  EXPECT_LE(tree.nodes.size(), 3u);
}
}  // namespace
