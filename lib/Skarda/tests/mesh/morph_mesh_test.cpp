/*
 * Writes small morph mesh files in memory, chunk by chunk, loads them and compares the fields, the
 * log and the errors with fixed expectations. The tests go through the local load, which wraps the
 * bytes in a stream and returns the filled mesh. Chunk order matters: morph positions carry no
 * count of their own, so the mesh section has to come first to say how many there are. The count
 * test expects a parser error instead of a mesh.
 */
#include "mesh_support.h"

#include <skarda/morph_mesh.h>
#include <skarda_kit/chunk_builder.h>
#include <skarda_kit/log_capture.h>
#include <skarda_kit/mesh_mrm_section.h>
#include <skarda_kit/model_builders.h>

#include <gtest/gtest.h>

namespace {
using skarda::MorphMesh;
using skarda_kit::ByteWriter;
using skarda_kit::ChunkBuilder;
using skarda_kit::MorphAnimationRecord;

MorphMesh load(const std::vector<std::byte>& bytes) {
  mesh_test::Stream s(bytes);
  MorphMesh m;
  m.load(s.get());
  return m;
}

// Vertex i becomes (i, 2i, -1), so index 3 gives (3, 6, -1). No count is written in front; four
// vertices make 4 x 12 = 48 bytes.
std::vector<std::byte> morph_payload(std::size_t n) {
  ByteWriter w;
  for (std::size_t i = 0; i < n; ++i) w.vec3(float(i), float(i) * 2, -1);
  return w.take();
}

TEST(MorphMesh, ReadsSourcesHeaderAnimationsAndPositions) {
  ByteWriter sources;
  sources.u16(2);
  // After the four-byte year come six two-byte values, the fifth being the second: 10 in the next
  // record.
  sources.u32(2003).u16(1).u16(2).u16(3).u16(4).u16(5).u16(0).line("HEAD.ASC");
  // The white space after a name is skipped, so the next date must not start with a blank byte.
  sources.u32(1999).u16(6).u16(7).u16(8).u16(9).u16(10).u16(0).line("HEAD_MORPH.ASC");
  ByteWriter header;
  header.u32(0x1234).line("HUM_HEAD");

  MorphAnimationRecord blink;
  blink.vertices    = {3, 1, 0};
  blink.frame_count = 2;
  // Three vertices over two frames need 3 x 2 = 6 samples.
  blink.samples     = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}};
  MorphAnimationRecord idle;
  idle.name        = "R_IDLE";
  idle.frame_count = 50;  // no vertices: nothing read, whatever the frames
  MorphAnimationRecord last;
  last.name        = "T_LAST";
  last.vertices    = {2};
  last.frame_count = 1;
  last.samples     = {{9, 9, 9}};

  ChunkBuilder b;
  // The skipping after the last source name would eat the blank low byte of a HEADER frame.
  b.add(std::uint16_t{0xE010}, sources.data())
      .add(std::uint16_t{0xB100}, skarda_kit::MrmSectionBuilder::sample(1).build())
      .add(std::uint16_t{0xE020}, header.data())
      .add(std::uint16_t{0xB1FF}, morph_payload(4))
      .add(std::uint16_t{0xE030}, skarda_kit::morph_animations_payload({blink, idle}))
      .add(std::uint16_t{0xE030}, skarda_kit::morph_animations_payload({last}));
  skarda_kit::LogCapture log;
  const MorphMesh m = load(b.data());
  EXPECT_TRUE(log.entries().empty()) << log.entries().front().text;

  ASSERT_EQ(m.sources.size(), 2u);
  EXPECT_EQ(m.sources[0].file_date.year, 2003u);
  EXPECT_EQ(m.sources[0].file_name, "HEAD.ASC");
  EXPECT_EQ(m.sources[1].file_date.second, 10);
  EXPECT_EQ(m.sources[1].file_name, "HEAD_MORPH.ASC");
  EXPECT_EQ(m.name, "HUM_HEAD");
  EXPECT_EQ(m.mesh.positions.size(), 4u);
  ASSERT_EQ(m.morph_positions.size(), 4u);
  EXPECT_EQ(m.morph_positions[3], skarda::Vec3(3, 6, -1));

  // The two animation chunks add up, 2 + 1 = 3: a later chunk appends and does not replace.
  ASSERT_EQ(m.animations.size(), 3u);
  const auto& a = m.animations[0];
  // The name and the values down to the flags were not set on blink; they are the defaults of the
  // record type.
  EXPECT_EQ(a.name, "T_BLINK");
  EXPECT_EQ(a.blend_in, 0.1f);
  EXPECT_EQ(a.blend_out, 0.2f);
  EXPECT_EQ(a.duration, 400);
  EXPECT_EQ(a.layer, 2);
  EXPECT_EQ(a.speed, 0.04f);
  EXPECT_EQ(a.flags, 3);
  EXPECT_EQ(a.frame_count, 2u);
  EXPECT_EQ(a.vertices, (std::vector<std::uint32_t>{3, 1, 0}));
  ASSERT_EQ(a.samples.size(), 6u);
  EXPECT_EQ(a.samples[5], skarda::Vec3(6, 0, 0));
  EXPECT_EQ(m.animations[1].name, "R_IDLE");
  EXPECT_TRUE(m.animations[1].vertices.empty());
  EXPECT_TRUE(m.animations[1].samples.empty());
  EXPECT_EQ(m.animations[2].name, "T_LAST");
  EXPECT_EQ(m.animations[2].samples, (std::vector<skarda::Vec3>{{9, 9, 9}}));
}

TEST(MorphMesh, MorphBeforeProtoReadsNothing) {
  ChunkBuilder b;
  b.add(std::uint16_t{0xB1FF}, morph_payload(4))
      .add(std::uint16_t{0xB100}, skarda_kit::MrmSectionBuilder::sample(1).build());
  skarda_kit::LogCapture log;
  const MorphMesh m = load(b.data());
  EXPECT_EQ(log.texts(skarda::LogLevel::WARNING, "MorphMesh"),
            std::vector<std::string>{"48 bytes remaining in section b1ff"});
  // With no positions known yet, the 48 bytes were left unread. The mesh section read afterwards
  // still sizes the array to its four positions, filled with zeros.
  ASSERT_EQ(m.morph_positions.size(), 4u);
  for (const auto& p : m.morph_positions) EXPECT_EQ(p, skarda::Vec3(0, 0, 0));
}

TEST(MorphMesh, CountsTheStreamCannotHoldThrow) {
  MorphAnimationRecord huge_frames;
  huge_frames.vertices    = {1, 2};
  // 2 x 0x80000001 is 0x100000002, which cut to 32 bits would be just 2.
  huge_frames.frame_count = 0x80000001u;  // two vertices: the product only fits in 64 bits
  MorphAnimationRecord huge_vertices;
  // 2^30 four-byte indices take 2^32 bytes, a size that wraps to zero in 32 bits.
  huge_vertices.vertex_count = 0x40000000u;
  struct Case {
    const char* field;
    std::uint16_t type;
    std::vector<std::byte> payload;
  };
  // The first two payloads hold nothing but the count, so even one entry would be missing.
  const std::vector<Case> cases = {
      {"source", 0xE010, ByteWriter().u16(5000).take()},
      {"animation", 0xE030, ByteWriter().u16(300).take()},
      {"morph sample", 0xE030, skarda_kit::morph_animations_payload({huge_frames})},
      {"morph vertex", 0xE030, skarda_kit::morph_animations_payload({huge_vertices})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    ChunkBuilder b;
    b.add(c.type, c.payload);
    mesh_test::expect_parser_error([&] { load(b.data()); }, "MorphMesh", std::string(c.field) + " count");
  }
}
}  // namespace
