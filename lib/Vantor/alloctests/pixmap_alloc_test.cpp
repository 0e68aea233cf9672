/*
 * Pins down what the copies and moves of Pixmap cost, by reading the allocation count around them.
 * Moves and operations on empty pixmaps are free, except that copy-constructing from an empty one
 * makes a record.
 */
#include "countingnew.h"

#include <Vantor/formats/pixmap.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using Vantor::Pixmap;

namespace {

// Empty pixmaps share one static record, so keeping them around costs nothing.
TEST(PixmapAllocations, EmptyPixmapsAllocateNothing) {
  const auto before = allocationCount();
  Pixmap a;
  Pixmap b;
  b = a;
  Pixmap c(std::move(b));
  b = std::move(c);
  a = Pixmap();
  EXPECT_EQ(allocationCount() - before, 0u);
  EXPECT_TRUE(a.isEmpty());
  EXPECT_TRUE(b.isEmpty());
}

TEST(PixmapAllocations, MovesAllocateNothing) {
  Pixmap img(8, 8, Vantor::TextureFormat::RGBA8);
  const auto before = allocationCount();
  Pixmap moved(std::move(img));
  // Moves back into the object just moved from, so assigning to an emptied pixmap is measured as
  // well.
  img = std::move(moved);
  EXPECT_EQ(allocationCount() - before, 0u);
}

TEST(PixmapAllocations, CopyingTheEmptyPixmapMakesOnlyARecord) {
  const Pixmap empty;
  const auto before = allocationCount();
  const Pixmap copy(empty);
  // The one allocation is the record; with a dataSize() of 0 there are no pixels to copy.
  EXPECT_EQ(allocationCount() - before, 1u);
  EXPECT_EQ(copy.dataSize(), 0u);
}

TEST(PixmapAllocations, CopyAssignmentFromTheEmptyPixmapAllocatesNothing) {
  Pixmap target(4, 4, Vantor::TextureFormat::RGBA8);
  const Pixmap empty;
  const auto before = allocationCount();
  // The target gives up its 4 by 4 pixels here, and releasing memory does not count.
  target            = empty;
  EXPECT_EQ(allocationCount() - before, 0u);
}

}  // namespace
