/*
 * Tests for reading a `ModelAnimation` from its chunks: source details, header, events and packed
 * samples. Each file is put together with `ChunkBuilder` and read through `load`. The order of
 * chunks matters, because the header supplies the node count, frame count and position scaling
 * that the sample chunk needs to be decoded. Several tests therefore use `man`, which writes the
 * header before the samples, and vary only the numbers in them.
 */
#include "mesh_support.h"

#include <skarda/model_animation.h>
#include <skarda_kit/anim_man_builder.h>
#include <skarda_kit/chunk_builder.h>
#include <skarda_kit/log_capture.h>
#include <skarda_kit/model_builders.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace {
using skarda::ModelAnimation;
using skarda_kit::ByteWriter;
using skarda_kit::ChunkBuilder;
using skarda_kit::ManHeader;
using skarda_kit::PackedSample;

ModelAnimation load(const std::vector<std::byte>& bytes) {
  mesh_test::Stream s(bytes);
  ModelAnimation a;
  a.load(s.get());
  return a;
}

// Builds a small animation file from a header and its samples. `samples` should hold node count
// times frame count entries, as the loader works out how many to read from the header.
std::vector<std::byte> man(const ManHeader& h, const std::vector<PackedSample>& samples) {
  std::vector<std::uint32_t> nodes(h.node_count);
  // Starting at 10 keeps the node indices distinct from plain positions: three nodes get 10, 11
  // and 12.
  for (std::uint32_t i = 0; i < h.node_count; ++i) nodes[i] = 10 + i;
  ChunkBuilder b;
  b.add(std::uint16_t{0xA000}, {std::byte(0xFF)})
      .add(std::uint16_t{0xA020}, skarda_kit::man_header_payload(h))
      .add(std::uint16_t{0xA090}, skarda_kit::man_samples_payload(0x5EED, nodes, samples));
  return b.data();
}

TEST(ModelAnimation, ReadsSourceHeaderAndEvents) {
  ManHeader h;
  h.node_count  = 1;
  h.frame_count = 1;
  skarda_kit::ManEvent sfx;
  sfx.type        = 1;
  sfx.frame       = 12;
  sfx.tag         = "DEF_SFX";
  sfx.content     = {"STEP", "A", "X", "B"};
  sfx.values      = {1, 2, 3, 4};
  sfx.probability = 0.5f;
  skarda_kit::ManEvent tremor;
  tremor.type    = 11;
  tremor.frame   = 3;
  tremor.tag     = "DEF_TREMOR";
  tremor.content = {"A", "B", "C", "D"};

  ByteWriter source;
  // The source chunk holds the date, with a 32-bit year and 16-bit values after it, then the path
  // and the script as text lines.
  source.u32(2004).u16(5).u16(6).u16(7).u16(8).u16(9).u16(0).line("HUM_RUN.ASC").line("ANI (\"S_RUN\" 1)");
  ChunkBuilder b;
  b.add(std::uint16_t{0xA010}, source.data())
      .add(std::uint16_t{0xA020}, skarda_kit::man_header_payload(h))
      .add(std::uint16_t{0xA030}, skarda_kit::man_events_payload({sfx, tremor}))
      .add(std::uint16_t{0xA0FF}, {std::byte(1), std::byte(2)})
      .add(std::uint16_t{0xA090}, skarda_kit::man_samples_payload(99, {4}, {{32767, 32767, 32767, 0, 1, 2}}));
  skarda_kit::LogCapture log;
  const ModelAnimation a = load(b.data());

  EXPECT_EQ(a.source_date.year, 2004u);
  EXPECT_EQ(a.source_path, "HUM_RUN.ASC");
  EXPECT_EQ(a.source_script, "ANI (\"S_RUN\" 1)");
  // Name, next, layer, rates, scaling and box were not set on `h` above, so these expected values
  // are the defaults of `ManHeader`.
  EXPECT_EQ(a.name, "S_RUN");
  EXPECT_EQ(a.next, "S_RUNL");
  EXPECT_EQ(a.layer, 1u);
  EXPECT_EQ(a.fps, 25);
  EXPECT_EQ(a.fps_source, 30);
  // The position minimum and scale can each be read under two names, as can the event's `frame`
  // and `no`; both names must give the same value.
  EXPECT_EQ(a.sample_position_range_min, -100);
  EXPECT_EQ(a.sample_position_min, -100);
  EXPECT_EQ(a.sample_position_scalar, 0.5f);
  EXPECT_EQ(a.sample_position_scale, 0.5f);
  EXPECT_EQ(a.bbox.min, skarda::Vec3(-1, -2, -3));
  EXPECT_EQ(a.bbox.max, skarda::Vec3(4, 5, 6));
  EXPECT_EQ(a.checksum, 99u);
  EXPECT_EQ(a.node_indices, (std::vector<std::uint32_t>{4}));

  ASSERT_EQ(a.events.size(), 2u);
  EXPECT_EQ(a.events[0].type, skarda::AnimationEventType::SOUND_EFFECT);
  EXPECT_EQ(a.events[0].frame, 12u);
  EXPECT_EQ(a.events[0].no, 12u);
  EXPECT_EQ(a.events[0].tag, "DEF_SFX");
  EXPECT_EQ(a.events[0].content[0], "STEP");
  EXPECT_EQ(a.events[0].content[2], "X");
  EXPECT_EQ(a.events[0].values, (std::array<float, 4>{1, 2, 3, 4}));
  EXPECT_EQ(a.events[0].probability, 0.5f);
  EXPECT_EQ(a.events[1].type, skarda::AnimationEventType::tremor);
  EXPECT_EQ(a.events[1].content[3], "D");
  EXPECT_EQ(skarda::AnimationEvent::VMAX, 4u);
  // Checked at compile time: the lower-case names must be equal to their upper-case counterparts.
  static_assert(skarda::AnimationEventType::start_animation ==
                    skarda::AnimationEventType::MORPH_MESH_ANIMATION &&
                skarda::AnimationEventType::pfx_stop == skarda::AnimationEventType::PARTICLE_EFFECT_STOP);
  EXPECT_EQ(log.texts(skarda::LogLevel::WARNING, "ModelAnimation").size(), 1u);  // the unknown chunk's bytes
}

TEST(ModelAnimation, SampleUnpacking) {
  // Pins the exact bits of the rotation factor. A packed component decodes as (value - 32767)
  // times this number, and the exact comparison below would fail if it were off by one bit.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(3.2043943e-05f), 0x380666ECu);
  struct Case {
    PackedSample packed;
    skarda::Quat rotation;
  };
  // 32767 decodes to 0, so the first row leaves w = 1. 65535 gives 32768 x 3.2043943e-05, about
  // 1.05, which is too long for a unit rotation and comes out as 1 with w = 0. Likewise 0 gives
  // about -1.05 and comes out as -1.
  const std::vector<Case> cases = {
      {{32767, 32767, 32767, 0, 0, 0}, {1, 0, 0, 0}},
      {{65535, 32767, 32767, 0, 0, 0}, {0, 1, 0, 0}},
      {{32767, 0, 32767, 0, 0, 0}, {0, 0, -1, 0}},
      {{32767, 32767, 43690, 0, 0, 0}, {0, 0, 0, 0}},  // filled below
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    ManHeader h;
    h.node_count           = 1;
    h.frame_count          = 1;
    const ModelAnimation a = load(man(h, {cases[i].packed}));
    ASSERT_EQ(a.samples.size(), 1u);
    const skarda::Quat q = a.samples[0].rotation;
    // The last row is compared with a computed value, not with its table entry. 43690 - 32767 =
    // 10923 gives z of about 0.35, which is below 1, so z stays as decoded and w is the square
    // root of 1 - z * z, about 0.937. Both must match exactly.
    if (i == 3) {
      const float z = (43690.0f - 32767.0f) * std::bit_cast<float>(0x380666ECu);
      EXPECT_EQ(q.z, z);
      EXPECT_EQ(q.w, std::sqrt(1.0f - z * z));
      continue;
    }
    EXPECT_FLOAT_EQ(q.w, cases[i].rotation.w);
    EXPECT_FLOAT_EQ(q.x, cases[i].rotation.x);
    EXPECT_FLOAT_EQ(q.y, cases[i].rotation.y);
    EXPECT_FLOAT_EQ(q.z, cases[i].rotation.z);
  }
}

TEST(ModelAnimation, PositionIsTheRoundedProductPlusTheMinimum) {
  ManHeader h;
  h.node_count           = 1;
  h.frame_count          = 3;
  h.position_min         = 0.1f;
  h.position_scalar      = 0.3f;
  const ModelAnimation a = load(man(h, {{32767, 32767, 32767, 0, 1, 65535},
                                        {32767, 32767, 32767, 12345, 3, 7},
                                        {32767, 32767, 32767, 40000, 2, 1}}));
  ASSERT_EQ(a.samples.size(), 3u);
  // A packed 0 contributes nothing, so the result is exactly the minimum.
  EXPECT_EQ(a.samples[0].position.x, 0.1f);
  // Written as two steps in a function of its own, each rounded to single precision.
  const auto expected = [](float u) {
    // `volatile` forces the product to be stored as a float. Without it the compiler may fuse
    // multiplication and addition into one step with a single rounding, and the exact comparisons
    // could then fail in the last bit.
    volatile float product = u * 0.3f;
    return product + 0.1f;
  };
  EXPECT_EQ(a.samples[0].position.y, expected(1));
  EXPECT_EQ(a.samples[0].position.z, expected(65535));
  EXPECT_EQ(a.samples[1].position.x, expected(12345));
  EXPECT_EQ(a.samples[2].position.x, expected(40000));
  EXPECT_EQ(a.samples[2].position.z, expected(1));
}

TEST(ModelAnimation, SamplesAreFrameMajor) {
  ManHeader h;
  h.node_count      = 3;
  h.frame_count     = 2;
  // With a minimum of 0 and a scale of 1 the decoded positions equal the packed numbers, so x can
  // carry the frame and y the node.
  h.position_min    = 0;
  h.position_scalar = 1;
  std::vector<PackedSample> samples;
  for (std::uint16_t f = 0; f < 2; ++f)
    for (std::uint16_t k = 0; k < 3; ++k) samples.push_back({32767, 32767, 32767, f, k, 0});
  const ModelAnimation a = load(man(h, samples));
  ASSERT_EQ(a.samples.size(), 6u);
  EXPECT_EQ(a.node_indices, (std::vector<std::uint32_t>{10, 11, 12}));
  for (std::uint32_t f = 0; f < 2; ++f)
    for (std::uint32_t k = 0; k < 3; ++k) {
      // Node k of frame f is at f * node count + k: with three nodes, node 2 of frame 1 is sample
      // 5.
      EXPECT_EQ(a.samples[f * 3 + k].position.x, float(f));
      EXPECT_EQ(a.samples[f * 3 + k].position.y, float(k));
    }
}

// Without a header the node and frame counts are zero, so no indices or samples are read after the
// checksum. The rest of the chunk is left over, which explains the single warning.
TEST(ModelAnimation, SamplesBeforeHeaderReadOnlyTheChecksum) {
  ChunkBuilder b;
  b.add(std::uint16_t{0xA090}, skarda_kit::man_samples_payload(0xAB, {1, 2}, {{1, 2, 3, 4, 5, 6}}));
  skarda_kit::LogCapture log;
  const ModelAnimation a = load(b.data());
  EXPECT_EQ(a.checksum, 0xABu);
  EXPECT_TRUE(a.node_indices.empty());
  EXPECT_TRUE(a.samples.empty());
  EXPECT_EQ(log.texts(skarda::LogLevel::WARNING, "ModelAnimation").size(), 1u);

  ChunkBuilder e;
  e.add(std::uint16_t{0xA030}, ByteWriter().u32(0).take());
  EXPECT_TRUE(load(e.data()).events.empty());
}

TEST(ModelAnimation, CountsTheStreamCannotHoldThrow) {
  struct Case {
    const char* field;
    std::uint32_t nodes, frames;
  };
  // 0x10000 x 0x10001 wraps to 0x10000 in 32 bits: sized so, the samples would fall short of
  // what frame x node indexing reaches.
  for (const Case& c : {Case{"node index", 0x40000000u, 1}, Case{"sample", 0x10000, 0x10001},
                        Case{"sample", 2, 0xFFFFFFFFu}}) {
    SCOPED_TRACE(c.field);
    ManHeader h;
    h.node_count  = c.nodes;
    h.frame_count = c.frames;
    ChunkBuilder b;
    b.add(std::uint16_t{0xA020}, skarda_kit::man_header_payload(h));
    ByteWriter samples;
    samples.u32(1);
    // The sample cases write all their node indices, so the node check passes and the sample check
    // is the one that throws. For 0x40000000 nodes nothing is written, and the node index check
    // fails first.
    if (c.nodes < 0x10000000u)
      for (std::uint32_t i = 0; i < c.nodes; ++i) samples.u32(i);
    b.add(std::uint16_t{0xA090}, samples.data());
    mesh_test::expect_parser_error([&] { load(b.data()); }, "ModelAnimation",
                                   std::string(c.field) + " count");
  }
  ChunkBuilder events;
  // Declares 1000 events with no event data behind the count.
  events.add(std::uint16_t{0xA030}, ByteWriter().u32(1000).take());
  mesh_test::expect_parser_error([&] { load(events.data()); }, "ModelAnimation", "event count 1000");
}
}  // namespace
