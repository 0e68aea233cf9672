#include <Vantor/2d/vectorimage.h>

#include <gtest/gtest.h>

#include "vectorimageaccess.h"

using namespace Vantor;
using VA = Vantor::VectorImageTestAccess;

namespace {

PaintDevice::Point at(float x) {
  PaintDevice::Point p;
  p.x = x;
  return p;
}

TEST(VectorImage, PaintPassesClearTakeTheSizeAndCount) {
  VectorImage v;
  EXPECT_EQ(v.w(), 0u);
  EXPECT_TRUE(VA::blocks(v).empty());
  // An image without blocks is cleared by any pass; only a clearing pass takes the size.
  v.beginPaint(false, 10, 20);
  EXPECT_EQ(VA::blocks(v).size(), 1u);
  EXPECT_EQ(v.w(), 0u);
  v.addPoint(at(1));
  v.endPaint();
  EXPECT_EQ(VA::scope(v), 0u);

  // Not cleared: the next pass appends to what the image holds.
  v.beginPaint(false, 10, 20);
  v.addPoint(at(2));
  EXPECT_EQ(VA::points(v), 2u);
  EXPECT_EQ(VA::blocks(v)[0].size, 2u);
  v.beginPaint(true, 640, 480);  // nested and clearing
  EXPECT_EQ(VA::scope(v), 2u);
  EXPECT_EQ(v.w(), 640u);
  EXPECT_EQ(v.h(), 480u);
  EXPECT_EQ(VA::points(v), 0u);
  v.endPaint();
  v.endPaint();
  EXPECT_EQ(VA::scope(v), 0u);
}

TEST(VectorImage, ClearKeepsOneDefaultBlockAndCommitDropsEmptyTrailingOnes) {
  VectorImage v;
  v.beginPaint(true, 8, 8);
  v.addPoint(at(1));
  VA::startBlock(v);
  v.addPoint(at(2));
  v.addPoint(at(3));
  VA::startBlock(v);
  VA::startBlock(v);
  ASSERT_EQ(VA::blocks(v).size(), 4u);
  v.commitPoints();
  ASSERT_EQ(VA::blocks(v).size(), 2u);
  EXPECT_EQ(VA::blocks(v)[1].begin, 1u);
  EXPECT_EQ(VA::blocks(v)[1].size, 2u);

  v.clear();
  ASSERT_EQ(VA::blocks(v).size(), 1u);
  EXPECT_EQ(VA::blocks(v)[0].begin, 0u);
  EXPECT_EQ(VA::blocks(v)[0].size, 0u);
  EXPECT_EQ(VA::points(v), 0u);
  EXPECT_EQ(v.w(), 8u);  // the size and the open pass stay
  EXPECT_EQ(VA::scope(v), 1u);
  v.endPaint();

  // The first block alone is never dropped, even when empty.
  v.commitPoints();
  EXPECT_EQ(VA::blocks(v).size(), 1u);
}

}  // namespace
