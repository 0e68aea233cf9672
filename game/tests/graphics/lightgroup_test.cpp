/*
 * Exercises the light table without a device: loading presets, handing out slots, writing the
 * records meant for the shaders and gathering changed ones into a patch. Under one slot number a
 * light has a source, with its full values, and a record, with what the shaders should see.
 * Changes made through a handle or by tick mark the record, and buildPatch collects and clears
 * those marks. Tests of the marks call resetDurty after adding their lights, to start from a clear
 * state.
 */
#include "graphics/lightgroup.h"

#include <game_kit/logcapture.h>
#include <game_kit/world/lightpresets.h>

#include <skarda/archive.h>
#include <skarda/stream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using Vantor::Vec3;
using Path = LightGroup::Path;

skarda::LightPreset preset(std::string name, float range, skarda::Color c = {255, 255, 255, 255}) {
  skarda::LightPreset p;
  p.preset = std::move(name);
  p.range  = range;
  p.color  = c;
  return p;
}

// Two range keys, 100 and 200, at 10 a second last 100 ms each. With smoothing off the range jumps
// between them, so tests can expect exact values.
skarda::LightPreset animated(std::string name) {
  skarda::LightPreset p = preset(std::move(name), 100);
  p.range_animation_scale  = {1, 2};
  p.range_animation_fps    = 10;
  p.range_animation_smooth = false;
  return p;
}

std::vector<skarda::LightPreset> load(const std::vector<std::byte>& bytes, skarda::GameVersion v) {
  // The archive gets a raw pointer to the stream, so the stream has to live until loading ends.
  auto read = skarda::Read::from(&bytes);
  auto ar   = skarda::ReadArchive::from(read.get());
  std::vector<skarda::LightPreset> out;
  LightGroup::loadPresets(*ar, v, out);
  return out;
}

void expectPath(const Path& got, const Path& want, size_t i) {
  EXPECT_EQ(got.dst, want.dst) << "run " << i;
  EXPECT_EQ(got.src, want.src) << "run " << i;
  EXPECT_EQ(got.size, want.size) << "run " << i;
}

}  // namespace

TEST(LightGroupPresets, ReadInEveryEncoding) {
  for (auto enc : skarda_kit::all_encodings) {
    SCOPED_TRACE(skarda_kit::encoding_name(enc));
    for (bool second : {true, false}) {
      const auto bytes = WorldKit::lightPresetsArchive(WorldKit::samplePresets(), enc, second);
      const auto got   = load(bytes, second ? skarda::GameVersion::MORRAK_2 : skarda::GameVersion::MORRAK_1);
      ASSERT_EQ(got.size(), 3u);
      EXPECT_EQ(got[0].preset, "TORCH");
      EXPECT_EQ(got[0].range_animation_scale, (std::vector<float>{1, 0.5f, 2}));
      EXPECT_EQ(got[0].color_animation_list.size(), 2u);
      EXPECT_EQ(got[1].preset, "LAMP");
      EXPECT_EQ(got[1].color, (skarda::Color{0, 0, 255, 255}));
      EXPECT_EQ(got[2].range, 5000.f);
    }
  }
}

// The archive claims a billion presets but holds three, so reading ends in an exception. The
// loader is called directly because load() would lose its local list when the exception passes
// through; here the entries read before it can be counted.
TEST(LightGroupPresets, ACountPastTheDataKeepsWhatWasRead) {
  for (auto enc : skarda_kit::all_encodings) {
    SCOPED_TRACE(skarda_kit::encoding_name(enc));
    const auto bytes = WorldKit::lightPresetsArchive(WorldKit::samplePresets(), enc, true, 1000000000);
    auto read        = skarda::Read::from(&bytes);
    auto ar          = skarda::ReadArchive::from(read.get());
    std::vector<skarda::LightPreset> out;
    EXPECT_ANY_THROW(LightGroup::loadPresets(*ar, skarda::GameVersion::MORRAK_2, out));
    EXPECT_EQ(out.size(), 3u);
  }
}

// Names that differ only in case are separate presets, and a third spelling matches neither. The
// failed lookup still returns a reference, to a zeroed preset, so there is no null to handle.
TEST(LightGroupPresets, FindComparesBytesAndLogsTheMissingName) {
  LightGroup g(std::vector<skarda::LightPreset>{preset("Torch", 100), preset("TORCH", 200)});
  game_kit::LogCapture log;
  EXPECT_EQ(g.findPreset("TORCH").range, 200.f);
  EXPECT_EQ(g.findPreset("Torch").range, 100.f);
  EXPECT_TRUE(log.lines().empty());
  const skarda::LightPreset& none = g.findPreset("torch");
  EXPECT_TRUE(log.has(Vantor::Log::Error, "unknown light preset: \"torch\""));
  EXPECT_EQ(none.range, 0.f);
  EXPECT_EQ(none.color, (skarda::Color{0, 0, 0, 0}));
  EXPECT_EQ(static_cast<int>(none.light_type), 0);
  EXPECT_FALSE(none.range_animation_smooth);
  // A light of an unknown name is the all-zero one: dark, and in a slot all the same.
  LightGroup::Light l = g.add("nothing");
  EXPECT_FALSE(l.isEmpty());
  EXPECT_EQ(g.record(l.slot()).range, 0.f);
}

// The source keeps the full 5000 while the record is cut to 2000. Colour bytes are divided by 255,
// so 51 gives 0.2 and 102 gives 0.4.
TEST(LightGroup, GpuRecordsCapTheRangeAndFollowTheSwitch) {
  LightGroup g(std::vector<skarda::LightPreset>{});
  LightGroup::Light wide = g.add(preset("WIDE", 5000, {51, 102, 255, 0}));
  EXPECT_EQ(g.source(wide.slot()).rgn, 5000.f);
  EXPECT_EQ(g.record(wide.slot()).range, 2000.f);
  EXPECT_EQ(g.record(wide.slot()).color, Vec3(0.2f, 0.4f, 1.f));
  EXPECT_EQ(g.record(wide.slot()).pading, 0.f);

  wide.setEnabled(false);
  EXPECT_EQ(g.record(wide.slot()).range, 0.f);
  wide.setEnabled(true);
  EXPECT_EQ(g.record(wide.slot()).range, 2000.f);
  wide.setRange(700);
  EXPECT_EQ(g.record(wide.slot()).range, 700.f);
  // A range set while the light is off must not light it again, so the record stays at 0.
  wide.setEnabled(false);
  wide.setRange(800);
  EXPECT_EQ(g.record(wide.slot()).range, 0.f);

  wide.setPosition(1, 2, 3);
  EXPECT_EQ(g.record(wide.slot()).pos, Vec3(1, 2, 3));
  EXPECT_EQ(g.source(wide.slot()).pos, Vec3(1, 2, 3));
  wide.setColor(Vec3(0.5f, 0, 0));
  EXPECT_EQ(g.record(wide.slot()).color, Vec3(0.5f, 0, 0));
}

TEST(LightGroup, LightObjectsTakeTheirPosition) {
  LightGroup g(std::vector<skarda::LightPreset>{});
  skarda::VLight vob;
  static_cast<skarda::LightPreset&>(vob) = preset("LAMP", 300);
  vob.position                           = {10, 20, 30};
  LightGroup::Light l                    = g.add(vob);
  EXPECT_EQ(g.record(l.slot()).pos, Vec3(10, 20, 30));
  EXPECT_EQ(l.position(), Vec3(10, 20, 30));
  EXPECT_EQ(l.preset, "LAMP");
}

// A default handle has no light behind it, so each call has to return without touching a table.
TEST(LightGroup, EmptyHandlesDoNothing) {
  LightGroup::Light l;
  l.setRange(5);
  l.setColor(Vec3(1, 1, 1));
  l.setColor(std::vector<Vec3>{{1, 1, 1}, {0, 0, 0}}, 5, false);
  l.setTimeOffset(7);
  EXPECT_EQ(l.effectPrefferedTime(), 0u);
  EXPECT_TRUE(l.isEmpty());
}

TEST(LightGroup, SlotsAreFreedReusedAndTheTableShrinks) {
  LightGroup g(std::vector<skarda::LightPreset>{});
  std::vector<LightGroup::Light> l;
  for (int i = 0; i < 4; ++i) l.push_back(g.add(preset("L", 100.f + float(i))));
  ASSERT_EQ(g.size(), 4u);
  // Move assignment swaps, so the old light ends up in the temporary and its slot is freed at the
  // end of the statement.
  l[1] = LightGroup::Light();
  l[2] = LightGroup::Light();
  // A slot inside the table is zeroed and kept.
  EXPECT_EQ(g.size(), 4u);
  EXPECT_EQ(g.record(2).range, 0.f);
  EXPECT_EQ(g.source(2).rgn, 0.f);
  EXPECT_EQ(g.freeList, (std::vector<size_t>{1, 2}));
  // Last in, first out.
  LightGroup::Light a = g.add(preset("A", 10));
  LightGroup::Light b = g.add(preset("B", 20));
  EXPECT_EQ(a.slot(), 2u);
  EXPECT_EQ(b.slot(), 1u);
  // The last slot goes with the table.
  l[3] = LightGroup::Light();
  EXPECT_EQ(g.size(), 3u);
  EXPECT_EQ(g.duryBit.size(), 1u);
  // Slots 1 and 2 are in use again, so this light finds nothing free and is appended.
  LightGroup::Light c = g.add(preset("C", 30));
  EXPECT_EQ(c.slot(), 3u);
  EXPECT_EQ(g.size(), 4u);
}

// Moving must leave one handle per slot, or a slot would be freed twice. At the end slot 1 goes
// before slot 0, so each is the last one when freed and the table shrinks to nothing.
TEST(LightGroup, MovedHandlesKeepOneOwner) {
  LightGroup g(std::vector<skarda::LightPreset>{});
  LightGroup::Light a = g.add(preset("A", 10));
  LightGroup::Light b(std::move(a));
  EXPECT_TRUE(a.isEmpty());
  EXPECT_EQ(g.size(), 1u);
  LightGroup::Light c = g.add(preset("C", 10));
  c                   = std::move(b);
  // The swap left the other light in `b`; both still live.
  EXPECT_EQ(c.slot(), 0u);
  EXPECT_EQ(b.slot(), 1u);
  EXPECT_EQ(g.size(), 2u);
  b = LightGroup::Light();
  c = LightGroup::Light();
  EXPECT_EQ(g.size(), 0u);
}

// Keys count from the offset of 1000. At 500 the animation hasn't begun and the first key, 100,
// holds; at 1050 it is 50 ms in and still on that key, so nothing is marked; at 1100 the second
// key, 200, begins.
TEST(LightGroup, TickMarksOnlyRecordsThatChanged) {
  LightGroup g(std::vector<skarda::LightPreset>{});
  LightGroup::Light still = g.add(preset("S", 100));
  LightGroup::Light anim  = g.add(animated("A"));
  anim.setTimeOffset(1000);
  EXPECT_EQ(g.source(anim.slot()).rgn, 200.f);
  EXPECT_EQ(g.animatedLights.size(), 1u);
  g.resetDurty();

  // Before the offset the first key: 100 differs from the capped largest key written at creation.
  g.tick(500);
  EXPECT_TRUE(g.isDurty(anim.slot()));
  EXPECT_FALSE(g.isDurty(still.slot()));
  EXPECT_EQ(g.record(anim.slot()).range, 100.f);
  g.resetDurty();
  g.tick(1050);
  EXPECT_FALSE(g.isDurty(anim.slot()));
  g.tick(1100);
  EXPECT_TRUE(g.isDurty(anim.slot()));
  EXPECT_EQ(g.record(anim.slot()).range, 200.f);

  // The switch writes the dark record itself; the animation then finds nothing to change.
  anim.setEnabled(false);
  EXPECT_TRUE(g.isDurty(anim.slot()));
  g.resetDurty();
  g.tick(1200);
  EXPECT_EQ(g.record(anim.slot()).range, 0.f);
  EXPECT_FALSE(g.isDurty(anim.slot()));
  EXPECT_EQ(anim.effectPrefferedTime(), 200u);
}

// A run ends at a gap or after sixteen records, so 3 to 19 splits into 3 to 18 and 19 alone.
// Records 31 and 32 must share a run although a multiple of 32 lies between them. Each light's
// range equals its slot, which shows where the copied data came from.
TEST(LightGroup, ThePatchRunsHoldAtMostSixteenRecords) {
  LightGroup g(std::vector<skarda::LightPreset>{});
  std::vector<LightGroup::Light> l;
  for (int i = 0; i < 40; ++i) l.push_back(g.add(preset("L", float(i))));
  g.resetDurty();

  const struct {
    const char* what;
    std::vector<size_t> dirty;
    std::vector<Path> runsInRecords;  // dst, index in the data list, size
  } cases[] = {
      {"nothing", {}, {}},
      {"one", {5}, {{5, 0, 1}}},
      {"seventeen in a row", {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, {{3, 0, 16}, {19, 16, 1}}},
      {"gaps start runs", {0, 1, 3, 31, 32, 39}, {{0, 0, 2}, {3, 2, 1}, {31, 3, 2}, {39, 5, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t i : c.dirty) g.markAsDurty(i);
    std::vector<Path> runs;
    std::vector<LightGroup::LightSsbo> data;
    EXPECT_EQ(g.buildPatch(runs, data), c.runsInRecords.size());
    ASSERT_EQ(runs.size(), c.runsInRecords.size());
    const uint32_t table = uint32_t(runs.size() * sizeof(Path));
    for (size_t i = 0; i < runs.size(); ++i) {
      const Path& r = c.runsInRecords[i];
      // Expected values count 32-bit words, with the run table ahead of the data. For {31, 3, 2}
      // among four runs the table takes 4 * 12 = 48 bytes, so dst is 31 * 8 = 248, src is (48 +
      // 96) / 4 = 36 and size is 16.
      expectPath(runs[i], Path{r.dst * 8, (table + r.src * 32) / 4, r.size * 8}, i);
    }
    ASSERT_EQ(data.size(), c.dirty.size());
    for (size_t i = 0; i < data.size(); ++i) EXPECT_EQ(data[i].range, float(c.dirty[i]));
    // Marks left behind would be sent again with the next patch, and would spill into the next
    // case here.
    for (size_t i = 0; i < g.size(); ++i) EXPECT_FALSE(g.isDurty(i));
  }
}

// NaN compares false with everything, so whether a plain clamp stops it depends on the order of
// its arguments; the record must hold 0. Positive infinity is simply a range above the cap and
// gives 2000.
TEST(LightGroup, BrokenRangesGiveNoLight) {
  LightGroup g(std::vector<skarda::LightPreset>{});
  const float cases[] = {-5.f, std::nanf(""), -std::numeric_limits<float>::infinity()};
  for (float r : cases) {
    LightGroup::Light l = g.add(preset("X", r));
    EXPECT_EQ(g.record(l.slot()).range, 0.f) << r;
  }
  LightGroup::Light inf = g.add(preset("X", std::numeric_limits<float>::infinity()));
  EXPECT_EQ(g.record(inf.slot()).range, 2000.f);
}
