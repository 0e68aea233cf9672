#include "countingnew.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// An optimising compiler may leave out an allocation whose memory nobody can see; handing the
// address to code it cannot look into keeps each one real.
void escape(const void* p) {
  asm volatile("" : : "r"(p) : "memory");
}

}  // namespace

// The counter itself must see allocations, or every "allocates nothing" test passes vacuously.
TEST(CountingNew, SeesEveryAllocation) {
  auto before = allocationCount();
  auto p      = std::make_unique<int>(1);
  auto q      = std::make_unique<int[]>(3);
  escape(p.get());
  escape(q.get());
  EXPECT_EQ(allocationCount() - before, 2u);

  before  = allocationCount();
  void* m = std::malloc(8);
  escape(m);
  m = std::realloc(m, 64);
  escape(m);
  void* c = std::calloc(2, 8);
  escape(c);
  EXPECT_EQ(allocationCount() - before, 3u);
  std::free(m);
  std::free(c);
}
