/*
 * Checks the loading of skinned meshes: a mesh section followed by a chunk with weights, wedge
 * normals, nodes and boxes. The tests start from sample_nodes, change one aspect, build a file and
 * pass it to the local load. The weight block has no count of lists; the reader makes one list for
 * a position of the mesh section, so that section must come first. The block does state its size
 * in bytes, which lets the reader find the wedge normals even when the lists do not fill it.
 */
#include "mesh_support.h"

#include <skarda/soft_skin_mesh.h>
#include <skarda_kit/chunk_builder.h>
#include <skarda_kit/log_capture.h>
#include <skarda_kit/mesh_mrm_section.h>
#include <skarda_kit/model_builders.h>

#include <gtest/gtest.h>

namespace {
using skarda::SoftSkinMesh;
using skarda_kit::SkinWeight;
using skarda_kit::SoftSkinNodes;

/// Weights for the four positions of the sample section; the third has no influence.
SoftSkinNodes sample_nodes() {
  SoftSkinNodes n;
  n.weights = {
      {{1, {1, 2, 3}, 0}}, {{0.25f, {4, 5, 6}, 1}, {0.75f, {7, 8, 9}, 2}}, {}, {{0.5f, {0, 0, 1}, 3}}};
  n.wedge_normals = {{{0, 1, 0}, 7}, {{1, 0, 0}, 8}};
  // Nodes are signed, so -1 has to come back as it is. Two nodes also mean two boxes in the file.
  n.nodes         = {4, -1};
  return n;
}

SoftSkinMesh load(const std::vector<std::byte>& bytes) {
  mesh_test::Stream s(bytes);
  SoftSkinMesh m;
  m.load(s.get());
  return m;
}

TEST(SoftSkinMesh, ReadsSectionWeightsNormalsNodesAndBoxes) {
  skarda_kit::LogCapture log;
  const auto bytes =
      skarda_kit::soft_skin_file(skarda_kit::MrmSectionBuilder::sample(1).build(), sample_nodes());
  // The extra chunk sits behind the end of the mesh file. Its byte gives no warning, which the
  // empty log below shows, so reading stopped before it.
  const SoftSkinMesh m = load(mesh_test::concat({bytes, skarda_kit::chunk(0xE100, {std::byte(1)})}));
  EXPECT_EQ(m.mesh.positions.size(), 4u);
  EXPECT_EQ(m.mesh.sub_meshes.size(), 1u);
  ASSERT_EQ(m.weights.size(), 4u);
  EXPECT_EQ(m.weights[1].size(), 2u);
  EXPECT_TRUE(m.weights[2].empty());
  EXPECT_EQ(m.weights[1][1].weight, 0.75f);
  EXPECT_EQ(m.weights[1][1].position, skarda::Vec3(7, 8, 9));
  EXPECT_EQ(m.weights[1][1].node_index, 2);
  EXPECT_EQ(m.weights[3][0].node_index, 3);
  ASSERT_EQ(m.wedge_normals.size(), 2u);
  EXPECT_EQ(m.wedge_normals[1].normal, skarda::Vec3(1, 0, 0));
  EXPECT_EQ(m.wedge_normals[1].index, 8u);
  EXPECT_EQ(m.nodes, (std::vector<std::int32_t>{4, -1}));
  ASSERT_EQ(m.bboxes.size(), 2u);
  EXPECT_EQ(m.bboxes[1].center, skarda::Vec3(1, 0, 0));
  EXPECT_TRUE(log.entries().empty());
}

TEST(SoftSkinMesh, WeightBlockMismatchIsReportedAndRepaired) {
  struct Case {
    const char* what;
    std::function<void(SoftSkinNodes&)> change;
    skarda::LogLevel level;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"one entry longer", [](SoftSkinNodes& n) { n.block_padding.resize(17, std::byte(0x5A)); },
       skarda::LogLevel::WARNING, "17 bytes remaining in weight section"},
      {"one entry shorter",
       [](SoftSkinNodes& n) {
         // The block ends before the last entry, which is all zeros: read again after the repair
         // seek, it gives no wedge normals and no nodes.
         n.weights.back() = {SkinWeight{0, {0, 0, 0}, 0}};
         std::size_t size = 0;
         // A list takes 4 bytes for its count and 17 for an entry. Four lists with 1 + 2 + 0 + 1
         // entries give 16 + 68 = 84 bytes, so the size stated below is 67.
         for (const auto& list : n.weights) size += 4 + 17 * list.size();
         n.block_size = static_cast<std::uint32_t>(size - 17);
       },
       skarda::LogLevel::ERROR, "17 bytes overflowed in weight section"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SoftSkinNodes nodes = sample_nodes();
    c.change(nodes);
    skarda_kit::LogCapture log;
    const SoftSkinMesh m =
        load(skarda_kit::soft_skin_file(skarda_kit::MrmSectionBuilder::sample(1).build(), nodes));
    // Only the first message of this level is compared, since reading from the wrong place may
    // bring more. With no message at all, at() throws and the test fails.
    EXPECT_EQ(log.texts(c.level, "SoftSkinMesh").at(0), c.message);
    EXPECT_EQ(m.weights.size(), 4u);
    if (c.level == skarda::LogLevel::WARNING) {
      EXPECT_EQ(m.wedge_normals.size(), 2u);
      EXPECT_EQ(m.nodes, (std::vector<std::int32_t>{4, -1}));
    } else {
      // After the seek back the zero bytes of the last weight entry are taken for the two counts,
      // so both lists stay empty.
      EXPECT_TRUE(m.wedge_normals.empty());
      EXPECT_TRUE(m.nodes.empty());
    }
  }
}

TEST(SoftSkinMesh, NodesBeforeProtoHaveNoWeightLists) {
  SoftSkinNodes nodes = sample_nodes();
  skarda_kit::ChunkBuilder b;
  // No positions are known when the weights come, so there are no lists to read. The stated block
  // size still carries the reader over the 84 bytes to the wedge normals and nodes.
  b.add(std::uint16_t{0xB1FF}, nodes.build())
      .add(std::uint16_t{0xB100}, skarda_kit::MrmSectionBuilder::sample(1).build())
      .add(std::uint16_t{0xE110});
  skarda_kit::LogCapture log;
  const SoftSkinMesh m = load(b.data());
  EXPECT_TRUE(m.weights.empty());
  EXPECT_EQ(m.wedge_normals.size(), 2u);
  EXPECT_EQ(m.nodes, (std::vector<std::int32_t>{4, -1}));
  EXPECT_EQ(m.bboxes.size(), 2u);
  EXPECT_EQ(m.mesh.positions.size(), 4u);
  EXPECT_EQ(log.texts(skarda::LogLevel::WARNING, "SoftSkinMesh").size(), 1u);
}

TEST(SoftSkinMesh, NoNodesLeavesNodesAndBoxesEmpty) {
  SoftSkinNodes nodes = sample_nodes();
  nodes.nodes.clear();
  const SoftSkinMesh m =
      load(skarda_kit::soft_skin_file(skarda_kit::MrmSectionBuilder::sample(1).build(), nodes));
  EXPECT_TRUE(m.nodes.empty());
  EXPECT_TRUE(m.bboxes.empty());
  // Wedge normals are stored before the nodes and do not depend on them.
  EXPECT_EQ(m.wedge_normals.size(), 2u);
}

TEST(SoftSkinMesh, CountsTheStreamCannotHoldThrow) {
  const auto section = skarda_kit::MrmSectionBuilder::sample(1).build();
  struct Case {
    const char* field;
    std::vector<std::byte> payload;
  };
  // The mesh section has four positions, so a block of 16 bytes holds four empty lists and lets
  // the reader get as far as the next count. The node count is 0xFFFF with a single node behind
  // it.
  const std::vector<Case> cases = {
      {"weight", skarda_kit::ByteWriter().u32(4).u32(0x7FFFFFFF).take()},
      {"wedge normal", skarda_kit::ByteWriter().u32(16).u32(0).u32(0).u32(0).u32(0).u32(0x10000000).take()},
      {"node", skarda_kit::ByteWriter().u32(16).u32(0).u32(0).u32(0).u32(0).u32(0).u16(0xFFFF).i32(1).take()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    skarda_kit::ChunkBuilder b;
    // Without the mesh section in front, no weight count would be read and the first case could
    // not fail.
    b.add(std::uint16_t{0xB100}, section).add(std::uint16_t{0xB1FF}, c.payload);
    mesh_test::expect_parser_error([&] { load(b.data()); }, "SoftSkinMesh", std::string(c.field) + " count");
  }
}
}  // namespace
