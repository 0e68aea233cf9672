#include "countingnew.h"

#include <Vantor/system/vantorsignal.h>

#include <gtest/gtest.h>

using namespace Vantor;

namespace {

struct Counter {
  int calls = 0;
  void hit(int v) { calls += v; }
  void hitConst(int) const {}
};

TEST(SignalAllocations, EmissionAllocatesNothingWithFourSlotsOrNone) {
  Counter a, b, c;
  const Counter k;
  Signal<void(int)> empty, four;
  four.bind(&a, &Counter::hit);
  four.bind(&b, &Counter::hit);
  four.bind(&k, &Counter::hitConst);
  four.bind(&c, &Counter::hit);

  const auto before = allocationCount();
  for (int i = 0; i < 100; ++i) {
    empty(1);
    four(1);
  }
  EXPECT_EQ(allocationCount(), before);
  EXPECT_EQ(a.calls + b.calls + c.calls, 300);

  // A copy shares the block: emitting it (which takes a hold on the shared block) stays free too.
  Signal<void(int)> copy(four);
  const auto beforeCopy = allocationCount();
  copy(1);
  EXPECT_EQ(allocationCount(), beforeCopy);
}

}  // namespace
