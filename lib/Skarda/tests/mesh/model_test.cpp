/*
 * Tests for the skeleton (`ModelHierarchy`), the model's meshes (`ModelMesh`), and `Model`, which
 * reads both from one stream, hierarchy first. Inputs are built chunk by chunk, and attached
 * meshes carry a number in their first position so that the tests can tell which section ended up
 * under which name. The end chunks, 0xD120 for a hierarchy and 0xD040 for a mesh, stop the reader.
 * In a combined file this decides where the hierarchy ends and the mesh begins.
 */
#include "mesh_support.h"

#include <skarda/model.h>
#include <skarda/model_hierarchy.h>
#include <skarda/model_mesh.h>
#include <skarda_kit/chunk_builder.h>
#include <skarda_kit/log_capture.h>
#include <skarda_kit/mesh_mrm_section.h>
#include <skarda_kit/model_builders.h>

#include <gtest/gtest.h>

namespace {
using skarda::ModelHierarchy;
using skarda::ModelMesh;
using skarda_kit::ByteWriter;
using skarda_kit::ChunkBuilder;
using skarda_kit::HierarchyNode;

std::vector<HierarchyNode> sample_nodes() {
  // Sixteen different values, so that a matrix read without being transposed cannot pass.
  HierarchyNode root{"BIP01", -1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
  HierarchyNode child{" BIP01 HEAD", 0, {}};
  // The rows are stored flat, four values each, so 0, 5, 10 and 15 are the diagonal and index 3 is
  // the end of row 0. The child is an identity matrix with a translation.
  child.rows[0] = child.rows[5] = child.rows[10] = child.rows[15] = 1;
  child.rows[3]                                                   = 42;  // x translation, end of row 0
  return {root, child};
}

ModelHierarchy load_hierarchy(const std::vector<std::byte>& bytes) {
  mesh_test::Stream s(bytes);
  ModelHierarchy h;
  h.load(s.get());
  return h;
}

TEST(ModelHierarchy, ReadsNodesBoxesAndSource) {
  skarda_kit::LogCapture log;
  const ModelHierarchy h = load_hierarchy(skarda_kit::hierarchy_file(sample_nodes()));
  ASSERT_EQ(h.nodes.size(), 2u);
  EXPECT_EQ(h.nodes[0].name, "BIP01");
  EXPECT_EQ(h.nodes[0].parent_index, -1);
  // The leading blank is part of the name and must survive reading.
  EXPECT_EQ(h.nodes[1].name, " BIP01 HEAD");
  EXPECT_EQ(h.nodes[1].parent_index, 0);
  // Rows become columns: the stored row 0 ends with the x translation, column 3 holds it.
  EXPECT_EQ(h.nodes[1].transform[3][0], 42);
  // The first subscript is the column. Column 0, row 1 is stored at index 4 and holds 5; column 1,
  // row 0 is stored at index 1 and holds 2.
  EXPECT_EQ(h.nodes[0].transform[0][1], 5);
  EXPECT_EQ(h.nodes[0].transform[1][0], 2);
  EXPECT_EQ(h.bbox.min, skarda::Vec3(-1, -1, -1));
  EXPECT_EQ(h.collision_bbox.max, skarda::Vec3(0.5f, 0.5f, 0.5f));
  EXPECT_EQ(h.root_translation, skarda::Vec3(1, 2, 3));
  EXPECT_EQ(h.checksum, 0xC0FFEEu);
  EXPECT_EQ(h.source_date.year, 2001u);
  EXPECT_EQ(h.source_path, "ASC_FILES\\HUM.ASC");
  EXPECT_TRUE(log.entries().empty());
}

TEST(ModelHierarchy, OtherVersionsWarnOnceAndReadTheSameLayout) {
  ChunkBuilder b;
  // Only the version number differs from a normal file. The loader is expected to warn and carry
  // on, not to reject it.
  b.add(std::uint16_t{0xD100}, skarda_kit::hierarchy_payload(2, sample_nodes())).add(std::uint16_t{0xD120});
  skarda_kit::LogCapture log;
  const ModelHierarchy h = load_hierarchy(b.data());
  EXPECT_EQ(log.texts(skarda::LogLevel::WARNING, "ModelHierarchy"),
            std::vector<std::string>{"Trying to parse ModelHierarchy with unsupported version 2"});
  EXPECT_EQ(h.nodes.size(), 2u);
  EXPECT_EQ(h.checksum, 0xC0FFEEu);
  EXPECT_EQ(log.entries().size(), 1u);
}

TEST(ModelHierarchy, ChunkOrderAndEnd) {
  // A second HIERARCHY replaces what the first gave; unknown chunks are skipped quietly; END
  // stops reading.
  ChunkBuilder b;
  b.add(std::uint16_t{0xD100}, skarda_kit::hierarchy_payload(3, sample_nodes(), 1, 11))
      .add(std::uint16_t{0xD1AA}, {std::byte(0)})
      .add(std::uint16_t{0xD100}, skarda_kit::hierarchy_payload(3, {{"ONLY", -1, {}}}, 4, 22))
      .add(std::uint16_t{0xD120})
      .add(std::uint16_t{0xD110}, skarda_kit::source_payload("AFTER"));
  const ModelHierarchy h = load_hierarchy(b.data());
  ASSERT_EQ(h.nodes.size(), 1u);
  EXPECT_EQ(h.nodes[0].name, "ONLY");
  EXPECT_EQ(h.bbox.max, skarda::Vec3(4, 4, 4));
  EXPECT_EQ(h.root_translation, skarda::Vec3(4, 8, 12));
  EXPECT_EQ(h.checksum, 22u);
  // The source chunk stands after END, so the path stays empty.
  EXPECT_EQ(h.source_path, "");

  // A hierarchy with no nodes is valid, and the fields after the node list are still read. Without
  // an END chunk, reading goes on to the end of the stream, so the source chunk counts this time.
  ChunkBuilder empty;
  empty.add(std::uint16_t{0xD100}, skarda_kit::hierarchy_payload(3, {}, 2, 5))
      .add(std::uint16_t{0xD110}, skarda_kit::source_payload("NO_END"));
  const ModelHierarchy e = load_hierarchy(empty.data());
  EXPECT_TRUE(e.nodes.empty());
  EXPECT_EQ(e.checksum, 5u);
  EXPECT_EQ(e.source_path, "NO_END");
}

TEST(ModelHierarchy, NodeCountTheStreamCannotHoldThrows) {
  ChunkBuilder b;
  // The count claims 65535 nodes, but only a single name follows.
  b.add(std::uint16_t{0xD100}, ByteWriter().u32(3).u16(0xFFFF).line("A").take());
  mesh_test::expect_parser_error([&] { load_hierarchy(b.data()); }, "ModelHierarchy", "node count 65535");
}

// The count is stored in 16 bits, so at most 65535 names can be written; 65536 would wrap to 0.
std::vector<std::byte> names_payload(const std::vector<std::string>& names) {
  ByteWriter w;
  w.u16(static_cast<std::uint16_t>(names.size()));
  for (const auto& n : names) w.line(n);
  return w.take();
}

/// A section whose first position's x is `marker`, to tell attachments apart.
std::vector<std::byte> marked_section(float marker) {
  auto b         = skarda_kit::MrmSectionBuilder::sample(1);
  b.positions[0] = {marker, 0, 0};
  return b.build();
}

// The marker is stored twice, as x of the first position and as the only node index. Pass whole
// numbers, since the cast to an integer drops any fraction.
std::vector<std::byte> soft_skin(float marker) {
  skarda_kit::SoftSkinNodes nodes;
  nodes.weights.resize(4);
  nodes.nodes = {static_cast<std::int32_t>(marker)};
  return skarda_kit::soft_skin_file(marked_section(marker), nodes);
}

ModelMesh load_mesh(const std::vector<std::byte>& bytes) {
  mesh_test::Stream s(bytes);
  ModelMesh m;
  m.load(s.get());
  return m;
}

// Names from separate NODES chunks join one list, and PROTO sections take them in order: the third
// section gets "BIP01 HEAD" from the second chunk.
TEST(ModelMesh, AttachmentsFollowTheNamesInOrder) {
  ByteWriter header;
  header.u32(0x04030506);
  ChunkBuilder b;
  b.add(std::uint16_t{0xD000}, header.data())
      .add(std::uint16_t{0xD020}, names_payload({"ZS_RIGHTHAND", "ZS_HELMET"}))
      // Names are read with the white space after them skipped, and the low byte of a NODES
      // frame is a blank: a chunk in between keeps the second frame whole.
      .add(std::uint16_t{0xD010}, skarda_kit::source_payload("HUM.ASC"))
      .add(std::uint16_t{0xD020}, names_payload({"BIP01 HEAD"}))
      .add(std::uint16_t{0xB100}, marked_section(1))
      .add(std::uint16_t{0xB100}, marked_section(2))
      .add(std::uint16_t{0xB100}, marked_section(3))
      .add(std::uint16_t{0xD040});
  skarda_kit::LogCapture log;
  const ModelMesh m = load_mesh(b.data());
  ASSERT_EQ(m.attachments.size(), 3u);
  EXPECT_EQ(m.attachments.at("ZS_RIGHTHAND").positions.at(0).x, 1);
  EXPECT_EQ(m.attachments.at("ZS_HELMET").positions.at(0).x, 2);
  EXPECT_EQ(m.attachments.at("BIP01 HEAD").positions.at(0).x, 3);
  EXPECT_TRUE(m.meshes.empty());
  // No soft-skin chunk is present, and that is where the checksum would come from.
  EXPECT_EQ(m.checksum, 0u);
  EXPECT_TRUE(log.entries().empty()) << log.entries().front().text;
}

TEST(ModelMesh, ProtoWithoutAFreshNameIsSkipped) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> names_before;  ///< one NODES chunk each, before the PROTOs
    std::size_t protos;
    std::size_t attachments;
    std::size_t warnings;
  };
  // With the single name A, the first of three sections takes it and the other two are skipped
  // with a warning each. With A, A, B the second section meets A again and is skipped. A skipped
  // section does not use up its name, so the third meets the same A and B is not reached: one
  // attachment, two warnings.
  for (const Case& c : {Case{"before any NODES", {}, 1, 0, 1}, Case{"more than names", {{"A"}}, 3, 1, 2},
                        Case{"repeated name", {{"A", "A", "B"}}, 3, 1, 2}}) {
    SCOPED_TRACE(c.what);
    ChunkBuilder b;
    for (const auto& names : c.names_before) b.add(std::uint16_t{0xD020}, names_payload(names));
    for (std::size_t i = 0; i < c.protos; ++i) b.add(std::uint16_t{0xB100}, marked_section(float(i + 1)));
    b.add(std::uint16_t{0xD040});
    skarda_kit::LogCapture log;
    const ModelMesh m = load_mesh(b.data());
    EXPECT_EQ(m.attachments.size(), c.attachments);
    if (c.attachments != 0) {
      // The value 1 shows that the first section was kept and not replaced by a later one under
      // the same name.
      EXPECT_EQ(m.attachments.at("A").positions.at(0).x, 1);
    }
    EXPECT_EQ(log.texts(skarda::LogLevel::WARNING, "ModelMesh").size(), c.warnings);
    EXPECT_EQ(log.entries().size(), c.warnings);
  }
}

TEST(ModelMesh, SoftSkinsIgnoreTheDeclaredLength) {
  const auto payload = skarda_kit::softskins_payload(0xABCD, {soft_skin(5), soft_skin(6)});
  // The declared length is tried correct, far too short and 1000 bytes too long. The chunks that
  // follow must be found each time, so the reader has to continue where the soft-skin data really
  // ends instead of jumping by the declared length.
  for (const std::uint32_t declared :
       {static_cast<std::uint32_t>(payload.size()), 3u, static_cast<std::uint32_t>(payload.size() + 1000)}) {
    SCOPED_TRACE(declared);
    ChunkBuilder b;
    b.add(std::uint16_t{0xD030}, payload, declared)
        .add(std::uint16_t{0xD020}, names_payload({"AFTER"}))
        .add(std::uint16_t{0xB100}, marked_section(9))
        .add(std::uint16_t{0xD040})
        .add(std::uint16_t{0xB100}, marked_section(10));
    skarda_kit::LogCapture log;
    const ModelMesh m = load_mesh(b.data());
    EXPECT_EQ(m.checksum, 0xABCDu);
    ASSERT_EQ(m.meshes.size(), 2u);
    EXPECT_EQ(m.meshes[1].mesh.positions.at(0).x, 6);
    EXPECT_EQ(m.meshes[1].nodes, (std::vector<std::int32_t>{6}));
    // The section with marker 10 comes after END and must not be read.
    EXPECT_EQ(m.attachments.size(), 1u);
    EXPECT_EQ(m.attachments.at("AFTER").positions.at(0).x, 9);
    EXPECT_TRUE(log.entries().empty()) << log.entries().front().text;
  }
}

TEST(ModelMesh, CountsTheStreamCannotHoldThrow) {
  ChunkBuilder names;
  // The count is 5000, but one name follows. The soft-skin chunk below has no mesh data at all
  // behind its count.
  names.add(std::uint16_t{0xD020}, ByteWriter().u16(5000).line("A").take());
  mesh_test::expect_parser_error([&] { load_mesh(names.data()); }, "ModelMesh", "node name count 5000");
  ChunkBuilder skins;
  skins.add(std::uint16_t{0xD030}, ByteWriter().u32(1).u16(0xFFFF).take());
  mesh_test::expect_parser_error([&] { load_mesh(skins.data()); }, "ModelMesh", "soft-skin mesh count 65535");
}

// The hierarchy file ends with its END chunk, so its reader stops there and the mesh reader starts
// at the first mesh chunk of the same stream.
TEST(Model, HierarchyThenMeshFromOneStream) {
  ChunkBuilder mesh;
  mesh.add(std::uint16_t{0xD020}, names_payload({"ZS_LEFTHAND"}))
      .add(std::uint16_t{0xB100}, marked_section(4))
      .add(std::uint16_t{0xD030}, skarda_kit::softskins_payload(77, {soft_skin(8)}))
      .add(std::uint16_t{0xD040});
  mesh_test::Stream s(mesh_test::concat({skarda_kit::hierarchy_file(sample_nodes()), mesh.data()}));
  skarda::Model model;
  model.load(s.get());
  EXPECT_EQ(model.hierarchy.nodes.size(), 2u);
  EXPECT_EQ(model.mesh.attachments.at("ZS_LEFTHAND").positions.at(0).x, 4);
  EXPECT_EQ(model.mesh.meshes.size(), 1u);
  EXPECT_EQ(model.mesh.checksum, 77u);
}

// Without END the hierarchy reader passes over the mesh chunks as unknown ones until the stream is
// used up. The mesh reader then finds nothing and leaves the mesh empty, without an exception.
TEST(Model, HierarchyWithoutEndSwallowsTheMesh) {
  ChunkBuilder hierarchy;
  hierarchy.add(std::uint16_t{0xD100}, skarda_kit::hierarchy_payload(3, sample_nodes()));
  ChunkBuilder mesh;
  mesh.add(std::uint16_t{0xD020}, names_payload({"ZS_LEFTHAND"}))
      .add(std::uint16_t{0xB100}, marked_section(4))
      .add(std::uint16_t{0xD040});
  mesh_test::Stream s(mesh_test::concat({hierarchy.data(), mesh.data()}));
  skarda::Model model;
  model.load(s.get());
  EXPECT_EQ(model.hierarchy.nodes.size(), 2u);
  EXPECT_TRUE(model.mesh.attachments.empty());
  EXPECT_TRUE(model.mesh.meshes.empty());
  // The position equals the full size, so the whole stream was consumed.
  EXPECT_EQ(s->tell(), s.bytes.size());
}
}  // namespace
