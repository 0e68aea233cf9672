/*
 * Checks on the CPU how a light record stores its direction, colour and range, and how update()
 * works out the current colour and range for a time in milliseconds. The setters turn a rate in
 * keys per second into whole milliseconds per key, and a period of 0 means no animation. A list
 * animates only with at least two keys and a usable rate; otherwise the base value set alongside
 * it counts. Each test sets up its records first and then reads the fields, after update() where
 * time matters.
 */
#include "graphics/lightsource.h"

#include <skarda/vecmath.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using Vantor::Vec3;

// For values that went through a division or a square root; values stored as given are compared
// exactly instead.
void expectNear(const Vec3& got, const Vec3& want, float eps = 1e-5f) {
  EXPECT_NEAR(got.x, want.x, eps);
  EXPECT_NEAR(got.y, want.y, eps);
  EXPECT_NEAR(got.z, want.z, eps);
}

}  // namespace

TEST(LightSource, NewRecordIsZeroAndEnabled) {
  const LightSource l;
  EXPECT_TRUE(l.isEnabled());
  EXPECT_FALSE(l.isDynamic());
  EXPECT_EQ(l.rgn, 0.f);
  EXPECT_EQ(l.clr, Vec3());
  EXPECT_EQ(l.effectPrefferedTime(), 0u);
}

// Both overloads must agree. (3, 0, 4) has length 5 and gives (0.6, 0, 0.8); the zero vector has
// no length to divide by and must not turn into NaN.
TEST(LightSource, SetDirNormalisesAndZeroStaysZero) {
  const struct {
    Vec3 in, out;
  } cases[] = {
      {{3, 0, 4}, {0.6f, 0, 0.8f}},
      {{0, -2, 0}, {0, -1, 0}},
      {{0, 0, 0}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    LightSource l;
    l.setDir(c.in);
    expectNear(l.ldir, c.out);
    l.setDir(c.in.x, c.in.y, c.in.z);
    expectNear(l.ldir, c.out);
  }
}

TEST(LightSource, ColourListsInTheirThreeForms) {
  const std::vector<Vec3> want = {{1, 0, 0}, {0, 51.f / 255, 1}};
  {
    LightSource l;
    l.setColor(want, 4, true);
    EXPECT_EQ(l.colorAniList, want);
    // 1000 ms / 4 keys a second.
    EXPECT_EQ(l.colorAniListFpsInv, 250u);
    EXPECT_TRUE(l.colorSmooth);
  }
  {
    LightSource l;
    // Alpha is ignored.
    l.setColor(std::vector<skarda::Color>{{255, 0, 0, 7}, {0, 51, 255, 0}}, 3, false);
    ASSERT_EQ(l.colorAniList.size(), 2u);
    expectNear(l.colorAniList[1], want[1]);
    // 1000 / 3 truncated.
    EXPECT_EQ(l.colorAniListFpsInv, 333u);
    EXPECT_FALSE(l.colorSmooth);
  }
  {
    LightSource l;
    // Lowest byte red; the top byte is not a channel.
    l.setColor(std::vector<uint32_t>{0xAB0000FF, 0xFFFF3300}, 4, false);
    ASSERT_EQ(l.colorAniList.size(), 2u);
    expectNear(l.colorAniList[0], want[0]);
    expectNear(l.colorAniList[1], want[1]);
  }
}

TEST(LightSource, ShortColourListsAreStatic) {
  {
    LightSource l;
    // A single key becomes the plain colour in spite of the rate and the smooth flag. Red is 0xFF
    // and green 0x80 = 128.
    l.setColor(std::vector<uint32_t>{0x000080FF}, 10, true);
    EXPECT_FALSE(l.isDynamic());
    expectNear(l.clr, {1, 128.f / 255, 0});
    // The current colour is set at once, without a call to update().
    expectNear(l.curClr, l.clr);
  }
  {
    // An empty list stops the animation; only the plain colour form also goes black.
    LightSource a, b;
    a.setColor(std::vector<Vec3>{{1, 1, 1}, {0, 0, 0}}, 10, false);
    // A base other than black, so that a reset by the empty list would show.
    b.setColor(Vec3(0.5f, 0.5f, 0.5f));
    b.setColor(std::vector<Vec3>{{1, 1, 1}, {0, 0, 0}}, 10, false);
    ASSERT_TRUE(a.isDynamic());
    a.setColor(std::vector<Vec3>{}, 10, false);
    b.setColor(std::vector<skarda::Color>{}, 10, false);
    EXPECT_FALSE(a.isDynamic());
    EXPECT_FALSE(b.isDynamic());
    EXPECT_EQ(a.clr, Vec3());
    EXPECT_EQ(b.clr, Vec3(0.5f, 0.5f, 0.5f));
  }
  {
    // The plain colour keeps the list but turns it off.
    LightSource l;
    l.setColor(std::vector<Vec3>{{1, 1, 1}, {0, 0, 0}}, 10, false);
    l.setColor(Vec3(0.25f, 0, 0));
    EXPECT_FALSE(l.isDynamic());
    EXPECT_EQ(l.colorAniList.size(), 2u);
    EXPECT_EQ(l.curClr, Vec3(0.25f, 0, 0));
  }
}

TEST(LightSource, RangeForms) {
  const struct {
    const char* what;
    std::vector<float> keys;
    float base;
    float fps;
    float rgn;
    uint64_t period;
    std::vector<float> scaled;
  } cases[] = {
      {"one key is base x key, static", {0.5f}, 400, 10, 200, 0, {}},
      {"several are scaled, the largest is the range", {1, 2.5f, 0.5f}, 100, 8, 250, 125, {100, 250, 50}},
      {"an empty list leaves the range", {}, 100, 8, 77, 0, {}},
      {"a zero rate is static", {1, 2}, 100, 0, 200, 0, {100, 200}},
      {"a negative rate is static", {1, 2}, 100, -5, 200, 0, {100, 200}},
      {"a rate that is not a number is static", {1, 2}, 100, std::nanf(""), 200, 0, {100, 200}},
      {"an infinite rate is static", {1, 2}, 100, std::numeric_limits<float>::infinity(), 200, 0, {100, 200}},
      {"a tiny rate is static", {1, 2}, 100, 1e-30f, 200, 0, {100, 200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LightSource l;
    // A value that no row computes: the empty list must leave it standing.
    l.setRange(77);
    l.setRange(c.keys, c.base, c.fps, true);
    EXPECT_FLOAT_EQ(l.rgn, c.rgn);
    // The period is 1000 / rate: 8 keys a second give 125 ms. A rate of 1e-30 would give 1e33 ms,
    // far beyond 64 bits, and an infinite one gives 0, so both count as static, like zero,
    // negative and NaN rates.
    EXPECT_EQ(l.rangeAniFPSInv, c.period);
    // The stored list is compared only when there are several keys; the rows with one key or none
    // do not fix its contents.
    if (c.keys.size() > 1) EXPECT_EQ(l.rangeAniScale, c.scaled);
    EXPECT_EQ(l.isDynamic(), c.period != 0);
    EXPECT_TRUE(l.rangeSmooth);
  }
}

TEST(LightSource, UpdateOverTime) {
  // Keys 100, 300, 200 at 10 keys a second (100 ms each), starting at 1000 ms.
  const struct {
    uint64_t time;
    bool smooth;
    float range;
  } cases[] = {
      {0, false, 100},    {999, true, 100},    {1000, false, 100},  {1050, false, 100},
      {1100, false, 300}, {1199, false, 300},  {1250, false, 200},  {1300, false, 100},
      {1050, true, 200},  {1125, true, 275},   {1250, true, 150},   {1275, true, 125},
      {1400, true, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.time << (c.smooth ? " smooth" : " steps"));
    LightSource l;
    l.setRange({1, 3, 2}, 100, 10, c.smooth);
    // Times before the offset must give the first key. The times are unsigned, so a bare 999 -
    // 1000 would wrap to a huge number.
    l.setTimeOffset(1000);
    // In steps, 1250 is 250 ms in and shows key 2, 200; at 1300 the cycle starts again. Smooth,
    // 1125 is a quarter of the way from 300 to 200, so 275, and 1250 is halfway from the last key
    // back to the first, so 150.
    l.update(c.time);
    EXPECT_FLOAT_EQ(l.curRgn, c.range);
  }
}

TEST(LightSource, ColourUpdatesPerChannelAndStaticPartsFollowTheBase) {
  LightSource l;
  // Two keys a second make 500 ms per key: 250 is halfway to the second key, and 1000 is one full
  // cycle.
  l.setColor(std::vector<Vec3>{{0, 1, 0.5f}, {1, 0, 0.5f}}, 2, true);
  // The range is static, so update() must keep returning it while the colour moves.
  l.setRange(300);
  l.update(250);
  expectNear(l.curClr, {0.5f, 0.5f, 0.5f});
  EXPECT_EQ(l.curRgn, 300.f);
  // From the last key back to the first.
  l.update(750);
  expectNear(l.curClr, {0.5f, 0.5f, 0.5f});
  l.update(1000);
  expectNear(l.curClr, {0, 1, 0.5f});

  LightSource s;
  s.setColor(Vec3(0.1f, 0.2f, 0.3f));
  s.update(12345);
  EXPECT_EQ(s.curClr, Vec3(0.1f, 0.2f, 0.3f));
}

TEST(LightSource, EffectTimeIsTheLongerCycle) {
  LightSource l;
  l.setRange({1, 2, 3}, 1, 10, false);                                // 3 x 100 ms
  l.setColor(std::vector<Vec3>{{1, 1, 1}, {0, 0, 0}}, 4, false);      // 2 x 250 ms
  // The cycles last 300 ms and 500 ms; the result is the longer one, not their sum or a common
  // multiple.
  EXPECT_EQ(l.effectPrefferedTime(), 500u);
  l.setDebugName("torch");
  EXPECT_EQ(l.debugName(), "");
}
