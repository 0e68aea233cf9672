#include "graphics/rtsmrules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

namespace {

using Vantor::Point;
using Vantor::Vec2;
using Vantor::Vec3;

TEST(RtsmRules, LevelAndPageOfAShadowSpacePoint) {
  struct Row {
    Vec2 p;
    std::optional<int> level;
    Point page;
  };
  const Row rows[] = {
      // Inside the unit square: level 0, pages straight from the coordinates.
      {Vec2(0, 0), 0, Point(16, 16)},
      {Vec2(-0.99f, 0.99f), 0, Point(0, 31)},
      {Vec2(0.5f, -0.5f), 0, Point(24, 8)},
      // Each doubling of the distance from the centre is one level coarser.
      {Vec2(1.f, 0), 1, Point(24, 16)},
      {Vec2(-1.5f, 1.99f), 1, Point(4, 31)},
      {Vec2(3.5f, 0), 2, Point(30, 16)},
      {Vec2(0, -4.f), 3, Point(16, 8)},
      {Vec2(32768.f * 0.99f, 0), 15, Point(31, 16)},
      // Level 16 and beyond are past the table: nothing is marked.
      {Vec2(32768.f, 0), std::nullopt, Point()},
      {Vec2(0, -1e9f), std::nullopt, Point()},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.p.x << "," << r.p.y);
    const auto m = RtsmRules::markPage(r.p);
    ASSERT_EQ(m.has_value(), r.level.has_value());
    if (!m) continue;
    EXPECT_EQ(m->level, *r.level);
    EXPECT_EQ(m->page.x, r.page.x);
    EXPECT_EQ(m->page.y, r.page.y);
  }
}

TEST(RtsmRules, FogSamplesMarkAtMostLevelEight) {
  EXPECT_EQ(RtsmRules::fogPageLevel(Vec2(0.01f, 0)), 0);
  EXPECT_EQ(RtsmRules::fogPageLevel(Vec2(0.0625f, 0)), 1);
  EXPECT_EQ(RtsmRules::fogPageLevel(Vec2(0, -0.2f)), 2);
  EXPECT_EQ(RtsmRules::fogPageLevel(Vec2(100.f, 0)), 8);
  // Outside level 8's square the fog marks nothing.
  EXPECT_FALSE(RtsmRules::pageOf(Vec2(300.f, 0), 8).has_value());
}

TEST(RtsmRules, PagesKeepTheUpperHalfOfTheDepthSoSmallerStaysSmaller) {
  EXPECT_EQ(RtsmRules::packDepth(1.f), 0x3F80u);
  EXPECT_EQ(RtsmRules::packDepth(0.f), 0u);
  EXPECT_LT(RtsmRules::packDepth(0.25f), RtsmRules::packDepth(0.5f));
}

TEST(RtsmRules, TransformKeepsOnlyTrianglesOfPositiveSignedArea) {
  const Vec2 a(0, 0), b(1, 0), c(0, 1);
  // (b - c).x * (a - c).y - (b - c).y * (a - c).x = 1 * -1 - (-1) * 0
  EXPECT_FLOAT_EQ(RtsmRules::signedArea(a, b, c), -1.f);
  EXPECT_FALSE(RtsmRules::isFrontFacing(a, b, c));
  EXPECT_TRUE(RtsmRules::isFrontFacing(a, c, b));
  EXPECT_FALSE(RtsmRules::isFrontFacing(a, a, b)) << "a degenerate triangle is dropped";
  EXPECT_TRUE(RtsmRules::isFrontFacing(b, a, c) == RtsmRules::isFrontFacing(a, c, b));
}

TEST(RtsmRules, PointLightFalloffAndPower) {
  const float r = 500;
  struct Row {
    float d;
    float expect;
  };
  const Row rows[] = {
      // f = d^2 / r^2; (max(1 - f^2, 0))^2 / max(f, 0.005)
      {250, std::pow(1.f - 0.25f * 0.25f, 2.f) / 0.25f},
      {10, std::pow(1.f - 0.0004f * 0.0004f, 2.f) / 0.005f},
      {0, 1.f / 0.005f},
      {499.9f, std::pow(1.f - std::pow(499.9f * 499.9f / 250000.f, 2.f), 2.f) / (499.9f * 499.9f / 250000.f)},
      {500, 0},
      {800, 0},
  };
  for (const Row& row : rows) EXPECT_NEAR(RtsmRules::falloff(row.d, r), row.expect, row.expect * 1e-4f) << row.d;
  EXPECT_EQ(RtsmRules::falloff(10, 0), 0.f) << "range 0 is a light that is off";

  // A floor straight under the light, lit along its normal; one tilted away gets nothing.
  const Vec3 down(0, -1, 0), up(0, 1, 0);
  EXPECT_NEAR(RtsmRules::lightPower(down, 250, r, up), RtsmRules::falloff(250, r) * 0.25f / std::numbers::pi_v<float>,
              1e-5f);
  EXPECT_EQ(RtsmRules::lightPower(down, 250, r, down), 0.f);
  EXPECT_EQ(RtsmRules::lightPower(down, 600, r, up), 0.f);
}

TEST(RtsmRules, PointLightRaysStartAFractionOfTheRangeAway) {
  EXPECT_FLOAT_EQ(RtsmRules::omniRayStartDistance(500), 18.75f);
  EXPECT_FLOAT_EQ(RtsmRules::omniRayStartDistance(2000), 75.f);
}

TEST(RtsmRules, ScratchOverflowGivesNullListsAndBadBins) {
  RtsmRules::Scratch s(16);
  const auto first = RtsmRules::storeBin(s, {7, 8, 9});
  EXPECT_EQ(first.ptr, 1u) << "word 0 is the allocator";
  EXPECT_EQ(first.count, 3u);
  EXPECT_EQ(RtsmRules::readBin(s, first), (std::vector<uint32_t>{7, 8, 9}));

  // 4 + 12 words pass the 16-word end: nothing is written, the bin is marked bad and reads empty.
  const auto big = RtsmRules::storeBin(s, std::vector<uint32_t>(13, 5));
  EXPECT_EQ(big.ptr, RtsmRules::Null);
  EXPECT_TRUE(RtsmRules::isBadBin(big));
  EXPECT_EQ(big.count, RtsmRules::BinBadBit);
  EXPECT_TRUE(RtsmRules::readBin(s, big).empty());
  for (size_t i = 4; i < s.mem.size(); ++i) EXPECT_EQ(s.mem[i], 0u) << i;

  // A list stored with the null pointer (no room for it) is read as empty, whatever its count.
  EXPECT_TRUE(RtsmRules::readBin(s, RtsmRules::Bin{RtsmRules::Null, 5}).empty());
  EXPECT_EQ(s.alloc(1), RtsmRules::Null) << "the cursor already passed the end";
  EXPECT_TRUE(RtsmRules::storeBin(s, {}).count == 0 && !RtsmRules::isBadBin(RtsmRules::storeBin(s, {})));

  // The overflowed tile's checkerboard: 4-pixel squares.
  EXPECT_TRUE(RtsmRules::checkerboard(0, 0));
  EXPECT_TRUE(RtsmRules::checkerboard(3, 3));
  EXPECT_FALSE(RtsmRules::checkerboard(4, 0));
  EXPECT_TRUE(RtsmRules::checkerboard(4, 4));
}

}  // namespace
