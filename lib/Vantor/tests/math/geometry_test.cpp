/*
 * Pins down the value types for points, vectors, rectangles, sizes, margins and colors: memory
 * layout, arithmetic, argument order and the treatment of empty or zero values. The tests are
 * independent of each other and build their values in place. Most results are compared exactly,
 * which works because the chosen numbers have no rounding; normalized components and a length use
 * a float comparison.
 */
#include <Vantor/math/basicpoint.h>
#include <Vantor/math/margin.h>
#include <Vantor/math/rect.h>
#include <Vantor/math/size.h>
#include <Vantor/utility/color.h>

#include <gtest/gtest.h>

#include <cstdint>

using namespace Vantor;

namespace {

// These sizes leave no room for padding, so the components lie back to back and arrays of them can
// be read as plain numbers.
static_assert(sizeof(Point) == 8 && sizeof(Vec3) == 12 && sizeof(Vec4) == 16);
static_assert(sizeof(BasicPoint<uint32_t, 4>) == 16 && sizeof(Color) == 16);

TEST(BasicPoint, ArithmeticIsComponentWise) {
  EXPECT_EQ(Vec3(1, 2, 3) + Vec3(10, 20, 30), Vec3(11, 22, 33));
  EXPECT_EQ(Vec3(1, 2, 3) - Vec3(10, 20, 30), Vec3(-9, -18, -27));
  EXPECT_EQ(Vec3(1, 2, 3) * 2.f, Vec3(2, 4, 6));
  EXPECT_EQ(2.f * Vec3(1, 2, 3), Vec3(2, 4, 6));
  EXPECT_EQ(Vec3(2, 4, 6) / 2.f, Vec3(1, 2, 3));
  EXPECT_EQ(Vec3(1, 2, 3) * Vec3(4, 5, 6), Vec3(4, 10, 18));
  EXPECT_EQ(-Point(1, -2), Point(-1, 2));
  EXPECT_EQ(Vec4(1, 2, 3, 4) + Vec4(1, 1, 1, 1), Vec4(2, 3, 4, 5));
  EXPECT_NE(Vec4(1, 2, 3, 4), Vec4(1, 2, 3, 5));
  EXPECT_EQ(Vec3(), Vec3(0, 0, 0));

  Point p(3, 4);
  p += Point(1, 1);
  p -= Point(0, 2);
  EXPECT_EQ(p, Point(4, 3));
}

TEST(BasicPoint, DotCrossLengthAndNormalize) {
  // 1*4 - 2*5 + 3*6 = 12; swapping the operands of the cross product below flips its sign.
  EXPECT_EQ(Vec3::dotProduct({1, 2, 3}, {4, -5, 6}), 12.f);
  EXPECT_EQ(Vec3::crossProduct({1, 0, 0}, {0, 1, 0}), Vec3(0, 0, 1));
  EXPECT_EQ(Vec3::crossProduct({0, 1, 0}, {1, 0, 0}), Vec3(0, 0, -1));
  EXPECT_FLOAT_EQ(Vec3(3, 0, 4).length(), 5);
  EXPECT_EQ(Vec2(3, -4).quadLength(), 25);
  EXPECT_EQ(Point(3, -4).manhattanLength(), 7);

  // The length is 5, so the components become -3/5 and 4/5.
  Vec3 n = Vec3::normalize({0, -3, 4});
  EXPECT_FLOAT_EQ(n.y, -0.6f);
  EXPECT_FLOAT_EQ(n.z, 0.8f);
  // A direction of length zero stays zero instead of turning into NaNs.
  EXPECT_EQ(Vec3::normalize(Vec3()), Vec3());
}

TEST(Rect, ContainsIsHalfOpenAndEmptyRectsHoldNothing) {
  // Covers x from 10 to 14 and y from 20 to 22; the edges at 10 + 5 = 15 and 20 + 3 = 23 are
  // already outside.
  const Rect r(10, 20, 5, 3);
  struct Case {
    int x, y;
    bool inside;
  };
  const Case cases[] = {{10, 20, true}, {14, 22, true},  {15, 20, false}, {10, 23, false},
                        {9, 20, false}, {10, 19, false}, {12, 21, true}};
  for (const auto& c : cases) EXPECT_EQ(r.contains(c.x, c.y), c.inside) << c.x << "," << c.y;
  EXPECT_TRUE(r.contains(Point(12, 21)));

  // Zero width excludes even the rectangle's own corner, and a negative width counts as empty too.
  EXPECT_FALSE(Rect(0, 0, 0, 5).contains(0, 0));
  EXPECT_TRUE(Rect(0, 0, 0, 5).isEmpty());
  EXPECT_TRUE(Rect(0, 0, -2, 5).isEmpty());
  EXPECT_FALSE(r.isEmpty());
  EXPECT_EQ(r.pos(), Point(10, 20));
  EXPECT_EQ(r.size(), Size(5, 3));
  EXPECT_TRUE(Size().isEmpty());
  EXPECT_TRUE(Size(4, -1).isEmpty());
  EXPECT_FALSE(Size(1, 1).isEmpty());
}

TEST(MarginAndColor, StartAtZeroAndKeepTheirOrder) {
  // The order is left, right, top, bottom, so the sums are 1 + 2 and 3 + 4.
  const Margin m(1, 2, 3, 4);
  EXPECT_EQ(m.left, 1);
  EXPECT_EQ(m.right, 2);
  EXPECT_EQ(m.top, 3);
  EXPECT_EQ(m.bottom, 4);
  EXPECT_EQ(m.xMargin(), 3);
  EXPECT_EQ(m.yMargin(), 7);
  EXPECT_EQ(Margin(), Margin(0, 0, 0, 0));

  const Color c(0.1f, 0.2f, 0.3f, 0.4f);
  EXPECT_EQ(c.data()[0], 0.1f);
  EXPECT_EQ(c.data()[3], 0.4f);
  EXPECT_EQ(c.g(), 0.2f);
  EXPECT_EQ(Color(), Color(0, 0, 0, 0));
}

}  // namespace
