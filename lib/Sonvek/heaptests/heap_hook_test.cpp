#include <sonvek/sonvek.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

int hookAllocations = 0;
int hookFrees       = 0;

void* countingAlloc(void* context, size_t length) {
  EXPECT_EQ(context, &hookAllocations);
  ++hookAllocations;
  return std::malloc(length);
}

void countingFree(void*, void* block) {
  ++hookFrees;
  std::free(block);
}

// One sequence on purpose: the hooks can be set only until the first allocation of the process.
TEST(DmHeapHooks, AreTakenOnlyBeforeTheFirstAllocation) {
  EXPECT_EQ(Dm_setHeapAllocator(nullptr, countingFree, nullptr), DmResult_INVALID_ARGUMENT);
  EXPECT_EQ(Dm_setHeapAllocator(countingAlloc, nullptr, nullptr), DmResult_INVALID_ARGUMENT);
  ASSERT_EQ(Dm_setHeapAllocator(countingAlloc, countingFree, &hookAllocations), DmResult_SUCCESS);

  void* block = Dm_alloc(64);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(hookAllocations, 1);
  Dm_free(block);
  Dm_free(nullptr);
  EXPECT_EQ(hookFrees, 2) << "a null block is passed on to the free hook too";

  // Freed or not, one allocation locks the hooks; the state check comes before the null check.
  EXPECT_EQ(Dm_setHeapAllocator(countingAlloc, countingFree, nullptr), DmResult_INVALID_STATE);
  EXPECT_EQ(Dm_setHeapAllocator(nullptr, nullptr, nullptr), DmResult_INVALID_STATE);
}

}  // namespace
