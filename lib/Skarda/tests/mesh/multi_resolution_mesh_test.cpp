/*
 * Checks the reader of multi-resolution mesh sections against bytes made by MrmSectionBuilder. A
 * test takes the small sample with a chosen number of sub-meshes, changes the fields it is about,
 * builds the bytes and loads them. Most tests call load_from_section on the bare section; the
 * stand-alone file test calls load, which walks through chunks to find the section. Besides the
 * values, several tests compare the stream position with the section size, because code that reads
 * on after a section depends on where it ends.
 */
#include "mesh_support.h"

#include <skarda/multi_resolution_mesh.h>
#include <skarda_kit/chunk_builder.h>
#include <skarda_kit/log_capture.h>
#include <skarda_kit/mesh_mrm_section.h>

#include <gtest/gtest.h>

namespace {
using skarda::MultiResolutionMesh;
using skarda_kit::MrmSectionBuilder;

TEST(MultiResolutionMesh, SectionReadsEveryArrayAndEndsAfterTheTrailingBytes) {
  // Arrays are located through stored offsets, so the order in which they lie in the content block
  // must not change the result. Both layouts run through the same expectations.
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "arrays reversed" : "arrays in table order");
    MrmSectionBuilder b = MrmSectionBuilder::sample(2);
    b.reverse_order     = reversed;
    const auto section  = b.build();
    // Two foreign bytes follow the section. The position check below shows that the reader stops
    // at the end of the section and not at the end of the stream.
    mesh_test::Stream s(mesh_test::concat({section, {std::byte(0x77), std::byte(0x66)}}));
    MultiResolutionMesh m;
    m.load_from_section(s.get());
    EXPECT_EQ(s->tell(), section.size());

    EXPECT_EQ(m.positions, (std::vector<skarda::Vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
    EXPECT_EQ(m.normals, (std::vector<skarda::Vec3>{{0, 0, 1}, {0, 1, 0}}));
    EXPECT_TRUE(m.alpha_test);
    EXPECT_EQ(m.bbox.min, skarda::Vec3(-1, -2, -3));
    EXPECT_EQ(m.bbox.max, skarda::Vec3(1, 2, 3));
    EXPECT_EQ(m.obbox.center, skarda::Vec3(7, 0, 0));
    ASSERT_EQ(m.materials.size(), 2u);
    EXPECT_EQ(m.materials[1].name, "MAT1");
    ASSERT_EQ(m.sub_meshes.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      const skarda::SubMesh& sm = m.sub_meshes[i];
      // A sub-mesh takes the material with its own index from the archive, so both lists must
      // agree entry by entry.
      EXPECT_EQ(sm.mat.name, m.materials[i].name);
      EXPECT_EQ(sm.mat.texture, m.materials[i].texture);
      ASSERT_EQ(sm.triangles.size(), 2u);
      // The sample puts i * 10 into some values, 0 for the first sub-mesh and 10 for the second,
      // so arrays mixed up between sub-meshes would show.
      EXPECT_EQ(sm.triangles[1].wedges, (std::array<std::uint16_t, 3>{std::uint16_t(i * 10), 2, 3}));
      ASSERT_EQ(sm.wedges.size(), 3u);
      EXPECT_EQ(sm.wedges[0].normal, skarda::Vec3(0, 0, 1));
      EXPECT_EQ(sm.wedges[0].texture, skarda::Vec2(0.5f, 0.25f));
      EXPECT_EQ(sm.wedges[0].index, 0);
      EXPECT_EQ(sm.wedges[1].index, 1);
      EXPECT_EQ(sm.colors, (std::vector<float>{0.5f, 1.5f}));
      EXPECT_EQ(sm.triangle_plane_indices, (std::vector<std::uint16_t>{1, 0}));
      ASSERT_EQ(sm.triangle_planes.size(), 2u);
      EXPECT_EQ(sm.triangle_planes[1].distance, -3);
      EXPECT_EQ(sm.triangle_planes[1].normal, skarda::Vec3(1, 0, 0));
      EXPECT_EQ(sm.wedge_map, (std::vector<std::uint16_t>{2, 1, 0}));
      ASSERT_EQ(sm.triangle_edges.size(), 2u);
      EXPECT_EQ(sm.triangle_edges[1].edges[2], 5 + i * 10);
      ASSERT_EQ(sm.edges.size(), 2u);
      EXPECT_EQ(sm.edges[1].edges, (std::array<std::uint16_t, 2>{1, 2}));
      EXPECT_EQ(sm.edge_scores, (std::vector<float>{0.125f, 8}));
    }
  }
}

TEST(MultiResolutionMesh, WedgeFourthFieldHasNoEffect) {
  MrmSectionBuilder a = MrmSectionBuilder::sample(1);
  MrmSectionBuilder b = a;
  // Inverting all bits makes the field differ from the original whatever the sample stored there.
  // The cast is needed because ~ promotes the 16-bit value to int.
  for (auto& w : b.sub_meshes[0].wedges) w.unused = static_cast<std::uint16_t>(~w.unused);
  MultiResolutionMesh ma, mb;
  mesh_test::Stream sa(a.build()), sb(b.build());
  ma.load_from_section(sa.get());
  mb.load_from_section(sb.get());
  // Sizes are asserted first because the loop indexes both meshes with the length of one.
  ASSERT_EQ(ma.sub_meshes[0].wedges.size(), mb.sub_meshes[0].wedges.size());
  for (std::size_t i = 0; i < ma.sub_meshes[0].wedges.size(); ++i) {
    EXPECT_EQ(ma.sub_meshes[0].wedges[i].normal, mb.sub_meshes[0].wedges[i].normal);
    EXPECT_EQ(ma.sub_meshes[0].wedges[i].texture, mb.sub_meshes[0].wedges[i].texture);
    EXPECT_EQ(ma.sub_meshes[0].wedges[i].index, mb.sub_meshes[0].wedges[i].index);
  }
}

TEST(MultiResolutionMesh, AlphaByteOnlyInTheSecondEdition) {
  struct Case {
    std::uint16_t version;
    std::int8_t stored;
    // Value of alpha_test before loading. With version 0x0305 it must survive the load, since
    // there is no byte to replace it; with 0x0905 the stored byte decides, and both 1 and -1 count
    // as true.
    bool before;
    bool after;
  };
  for (const Case c :
       {Case{0x0905, 0, true, false}, Case{0x0905, -1, false, true}, Case{0x0905, 1, false, true},
        Case{0x0305, 0, true, true}, Case{0x0305, 0, false, false}}) {
    // The version is printed in decimal, 2309 for 0x0905 and 773 for 0x0305. The cast keeps the
    // signed byte from being printed as a character.
    SCOPED_TRACE(testing::Message() << c.version << " " << int(c.stored));
    MrmSectionBuilder b = MrmSectionBuilder::sample(1);
    b.version           = c.version;
    b.alpha_test        = c.stored;
    const auto bytes    = b.build();
    mesh_test::Stream s(bytes);
    MultiResolutionMesh m;
    m.alpha_test = c.before;
    m.load_from_section(s.get());
    EXPECT_EQ(bool(m.alpha_test), c.after);
    // Reading a byte that is not stored, or missing one that is, would shift what follows, so a
    // box and the end position are checked as well.
    EXPECT_EQ(m.bbox.max, skarda::Vec3(1, 2, 3));
    EXPECT_EQ(s->tell(), bytes.size());
  }
}

TEST(MultiResolutionMesh, NoSubMeshesStillReadsTheArchiveAndBoxes) {
  MrmSectionBuilder b = MrmSectionBuilder::sample(0);
  const auto bytes    = b.build();
  mesh_test::Stream s(bytes);
  MultiResolutionMesh m;
  m.load_from_section(s.get());
  EXPECT_TRUE(m.sub_meshes.empty());
  EXPECT_TRUE(m.materials.empty());
  // Positions belong to the whole mesh and not to a sub-mesh, so the sample's four are there even
  // with none.
  EXPECT_EQ(m.positions.size(), 4u);
  EXPECT_EQ(m.obbox.center, skarda::Vec3(7, 0, 0));
  EXPECT_EQ(s->tell(), bytes.size());
}

TEST(MultiResolutionMesh, StandAloneFileSkipsOtherChunks) {
  skarda_kit::ChunkBuilder file;
  file.add(std::uint16_t{0xB100}, MrmSectionBuilder::sample(1).build())
      .add(std::uint16_t{0xB150}, {std::byte(1)})
      .add(std::uint16_t{0xB1FF})
      .add(std::uint16_t{0xB100}, MrmSectionBuilder::sample(3).build());
  mesh_test::Stream s(file.data());
  skarda_kit::LogCapture log;
  MultiResolutionMesh m;
  m.load(s.get());
  // The second mesh section holds three sub-meshes and is not reached: the empty 0xB1FF chunk ends
  // the reading. The unknown chunk before it is skipped and reported with its one unread byte.
  EXPECT_EQ(m.sub_meshes.size(), 1u);
  EXPECT_EQ(log.texts(skarda::LogLevel::WARNING, "MultiResolutionMesh"),
            std::vector<std::string>{"1 bytes remaining in section b150"});
}

TEST(MultiResolutionMesh, BrokenMaterialArchiveThrows) {
  MrmSectionBuilder b = MrmSectionBuilder::sample(1);
  b.materials =
      std::vector<skarda_kit::ArchiveObjectNode>{skarda_kit::archive_object("zCVob", 0, "%", 0x9C03)};
  mesh_test::Stream s(b.build());
  MultiResolutionMesh m;
  // The error names Material as the resource, not the mesh: it passes through load_from_section
  // unchanged.
  mesh_test::expect_parser_error([&] { m.load_from_section(s.get()); }, "Material",
                                 "expected archive class zCMaterial; got zCVob");
}

TEST(MultiResolutionMesh, CountsAndOffsetsTheStreamCannotBackThrow) {
  struct Case {
    const char* field;
    std::function<void(MrmSectionBuilder&)> damage;
  };
  // Each case damages one count or offset, and a bad offset is reported under the same "count"
  // text as a bad count. The numbers also probe 32-bit arithmetic: 0x20000000 positions of 12
  // bytes need 0x180000000 bytes, and an offset of 0xFFFFFFF0 wraps to zero once 16 is added.
  const std::vector<Case> cases = {
      {"content byte", [](MrmSectionBuilder& b) { b.content_size = 0x7FFFFFFF; }},
      {"position", [](MrmSectionBuilder& b) { b.positions_count = 0x20000000; }},
      {"position", [](MrmSectionBuilder& b) { b.positions_offset = 0x10000000; }},
      {"normal", [](MrmSectionBuilder& b) { b.normals_count = 0xFFFFFFFF; }},
      {"triangle", [](MrmSectionBuilder& b) { b.sub_meshes[0].count_override[0] = 0x40000000; }},
      {"wedge", [](MrmSectionBuilder& b) { b.sub_meshes[0].count_override[1] = 100000; }},
      {"colour", [](MrmSectionBuilder& b) { b.sub_meshes[0].offset_override[2] = 0xFFFFFFF0; }},
      {"triangle plane", [](MrmSectionBuilder& b) { b.sub_meshes[0].count_override[4] = 0x01000000; }},
      {"wedge map", [](MrmSectionBuilder& b) { b.sub_meshes[0].count_override[5] = 0x01000000; }},
      {"triangle edge", [](MrmSectionBuilder& b) { b.sub_meshes[0].count_override[7] = 0x01000000; }},
      {"edge", [](MrmSectionBuilder& b) { b.sub_meshes[0].count_override[8] = 0x01000000; }},
      {"edge score", [](MrmSectionBuilder& b) { b.sub_meshes[0].count_override[9] = 0x01000000; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    MrmSectionBuilder b = MrmSectionBuilder::sample(1);
    // The damage is applied to a fresh sample, so one case cannot leak into the next.
    c.damage(b);
    mesh_test::Stream s(b.build());
    MultiResolutionMesh m;
    mesh_test::expect_parser_error([&] { m.load_from_section(s.get()); }, "MultiResolutionMesh",
                                   std::string(c.field) + " count");
  }
  // The located but unread array may say anything.
  MrmSectionBuilder b                = MrmSectionBuilder::sample(1);
  // Slot 6 gets the largest count and offset there are, and the load must still succeed.
  b.sub_meshes[0].count_override[6]  = 0xFFFFFFFF;
  b.sub_meshes[0].offset_override[6] = 0xFFFFFFFF;
  mesh_test::Stream s(b.build());
  MultiResolutionMesh m;
  m.load_from_section(s.get());
  EXPECT_EQ(m.sub_meshes.at(0).triangles.size(), 2u);
}
}  // namespace
