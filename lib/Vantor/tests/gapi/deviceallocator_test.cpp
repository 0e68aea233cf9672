/*
 * Runs the device memory allocator on a fake provider that records each request, so page sizes,
 * offsets and provider traffic can be checked without a GPU. Requests are placed first-fit in
 * shared pages, or get a page of their own when they are large or dedicated. Freed ranges merge,
 * and a page that becomes empty goes back to the provider, which may keep it for reuse. The tests
 * also make the provider or the page list fail and check that no memory is lost.
 */
#include <Vantor/exceptions/errors.h>
#include <Vantor/gapi/deviceallocator.h>

#include <vantor_kit/gpufakes.h>

#include <gtest/gtest.h>

#include <memory>
#include <new>

using namespace Vantor;
using vantor_kit::FakeProvider;

namespace {

using Allocator  = Detail::DeviceAllocator<FakeProvider>;
using Allocation = Allocator::Allocation;

constexpr size_t KiB  = 1024;
constexpr size_t MiB  = 1024 * KiB;
// 128 MiB, the size expected of a shared page.
constexpr size_t Page = 134217728;

// The provider is declared first because alloc is built from it; members are destroyed in reverse
// order, so it also outlives the allocator.
struct DeviceAllocatorTest : ::testing::Test {
  FakeProvider provider;
  Allocator alloc{provider};
};

TEST_F(DeviceAllocatorTest, SmallResourcesShareAPageAndLargeOnesGetTheirOwnSize) {
  Allocation a = alloc.alloc(1 * KiB, 256, 0, 0, true);
  Allocation b = alloc.alloc(64 * MiB, 256, 0, 0, true);
  ASSERT_NE(a.page, nullptr);
  EXPECT_EQ(a.page, b.page);
  EXPECT_EQ(a.page->allSize, Page);
  EXPECT_EQ(b.offset, 1 * KiB);
  EXPECT_TRUE(a.page->hostVisible);
  // Larger than a shared page, so the new page has exactly the requested size.
  Allocation c = alloc.alloc(200 * MiB, 256, 0, 0, true);
  EXPECT_NE(c.page, a.page);
  EXPECT_EQ(c.page->allSize, 200 * MiB);
  EXPECT_EQ(alloc.pageCount(), 2u);
  // Newest first: the big page is searched before the shared one.
  EXPECT_EQ(&alloc.pageList().front(), c.page);
  alloc.free(a);
  alloc.free(b);
  alloc.free(c);
  EXPECT_EQ(alloc.pageCount(), 0u);
}

TEST_F(DeviceAllocatorTest, PagesOfAnotherClassKeyAreNotShared) {
  Allocation a = alloc.alloc(KiB, 1, 0, 0, true);
  Allocation b = alloc.alloc(KiB, 1, 1, 0, false);
  EXPECT_NE(a.page, b.page);
  EXPECT_EQ(b.page->heapId, 1u);
}

TEST_F(DeviceAllocatorTest, DedicatedRequestsGetAnExactPage) {
  // The odd size shows that a dedicated page is rounded neither to the alignment nor to the shared
  // page size.
  Allocation d = alloc.rawAlloc(3 * MiB + 5, 64, 0, 2, false, true);
  ASSERT_NE(d.page, nullptr);
  EXPECT_EQ(d.page->allSize, 3 * MiB + 5);
  EXPECT_EQ(d.offset, 0u);
  // The next provider allocation fails. rawAlloc reports this with a null page, not with an
  // exception.
  provider.failNext = true;
  Allocation f      = alloc.rawAlloc(MiB, 64, 0, 2, false, true);
  EXPECT_EQ(f.page, nullptr);
}

TEST_F(DeviceAllocatorTest, ADedicatedRequestFallsBackToASharedPageUnlessRequired) {
  // The last two flags ask for a page of its own and forbid the fallback to a shared one.
  Allocation own = alloc.place(5 * MiB, 256, 0, 0, true, true, false);
  EXPECT_EQ(own.page->allSize, 5 * MiB);
  // Fails just the first attempt, for the dedicated page; the second one, for a shared page, goes
  // through.
  provider.failNext = true;
  Allocation shared = alloc.place(5 * MiB, 256, 0, 0, true, true, false);
  ASSERT_NE(shared.page, nullptr);
  EXPECT_EQ(shared.page->allSize, Page);
  provider.failNext   = true;
  Allocation required = alloc.place(5 * MiB, 256, 0, 0, true, true, true);
  EXPECT_EQ(required.page, nullptr);
  // A request without preference shares the existing page.
  Allocation plain = alloc.place(KiB, 256, 0, 0, true, false, false);
  EXPECT_EQ(plain.page, shared.page);
  for (auto* a : {&own, &shared, &plain}) alloc.free(*a);
}

TEST_F(DeviceAllocatorTest, FirstFitWithAlignmentGapsAndMerges) {
  Allocation a = alloc.alloc(100, 1, 0, 0, true);
  Allocation b = alloc.alloc(100, 1, 0, 0, true);
  Allocation c = alloc.alloc(100, 1, 0, 0, true);
  EXPECT_EQ(b.offset, 100u);
  EXPECT_EQ(c.offset, 200u);
  // A hole in front of b: the next fitting request lands in it, aligned.
  alloc.free(b);
  // The hole covers bytes 100 to 199. The first multiple of 16 in it is 112, so d ends at 172 and
  // leaves 12 bytes in front and 28 behind.
  Allocation d = alloc.alloc(60, 16, 0, 0, true);
  EXPECT_EQ(d.offset, 112u);
  // The rest of the hole, after d, still takes a request that fits.
  Allocation e = alloc.alloc(20, 4, 0, 0, true);
  EXPECT_EQ(e.offset, 172u);
  // A request that fits the remaining gap exactly takes the whole block.
  // First fit: the 12 bytes left in front of d take an 8-byte request aligned to 8 whole; the
  // 4-byte gap stays unlisted until the page goes.
  Allocation g = alloc.alloc(8, 8, 0, 0, true);
  EXPECT_EQ(g.offset, 104u);
  alloc.free(a);
  alloc.free(c);
  alloc.free(d);
  alloc.free(e);
  alloc.free(g);
  EXPECT_EQ(alloc.pageCount(), 0u);
  // Everything merged back: the page went to the cache with its full size.
  EXPECT_EQ(provider.lastSize, Page);
}

TEST_F(DeviceAllocatorTest, FreedRangesMergeAndComeBackInOrder) {
  Allocation a[4];
  for (auto& x : a) x = alloc.alloc(KiB, 1, 0, 0, true);
  // Keeps the page in use while the four ranges are freed. Without it the page would be given
  // back, and offset 0 of a new page would prove nothing about merging.
  Allocation keep = alloc.alloc(KiB, 1, 0, 0, true);
  alloc.free(a[1]);
  alloc.free(a[3]);
  // Joins free neighbours on both sides; freeing a[0] then extends the range to the front, giving
  // 4 KiB from offset 0.
  alloc.free(a[2]);
  alloc.free(a[0]);
  Allocation big = alloc.alloc(4 * KiB, 1, 0, 0, true);
  EXPECT_EQ(big.offset, 0u);
  alloc.free(big);
  alloc.free(keep);
}

TEST_F(DeviceAllocatorTest, AnEmptyPageIsCachedForTheSameSizeAndType) {
  Allocation a = alloc.alloc(KiB, 1, 0, 3, true);
  alloc.free(a);
  EXPECT_EQ(provider.count('f'), 0u);
  Allocation b = alloc.alloc(KiB, 1, 0, 3, true);
  // The second page came from the cache: one reuse, and still a single real allocation.
  EXPECT_EQ(provider.count('r'), 1u);
  EXPECT_EQ(provider.count('a'), 1u);
  alloc.free(b);
  // Another type frees the cached memory first.
  Allocation c = alloc.alloc(KiB, 1, 0, 4, true);
  EXPECT_EQ(provider.count('f'), 1u);
  EXPECT_EQ(provider.count('a'), 2u);
  alloc.free(c);
}

TEST_F(DeviceAllocatorTest, PlacementAlignmentIsACommonMultipleOfTheAtom) {
  EXPECT_EQ(Allocator::placementAlignment(256, 64), 256u);
  // The least common multiple, not the larger value: 64 is no multiple of 48, while 192 is a
  // multiple of both.
  EXPECT_EQ(Allocator::placementAlignment(48, 64), 192u);
  EXPECT_EQ(Allocator::placementAlignment(1, 64), 64u);
  EXPECT_EQ(Allocator::placementAlignment(16, 1), 16u);
}

TEST_F(DeviceAllocatorTest, RequestsBeyondThe32BitFieldsAreRefused) {
  // The second row is below 4 GiB by itself, but not once rounded up to its alignment of 256. The
  // shifts need a 64-bit size_t.
  struct Row {
    size_t size, align;
  } rows[] = {{size_t(4) << 30, 1}, {(size_t(4) << 30) - 1, 256}, {size_t(1) << 40, 4}};
  for (auto& r : rows) {
    try {
      alloc.alloc(r.size, r.align, 0, 0, true);
      ADD_FAILURE() << r.size;
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), std::error_code(GraphicsErrc::OutOfVideoMemory));
    }
    EXPECT_THROW(alloc.rawAlloc(r.size, r.align, 0, 0, true, true), std::system_error);
  }
  // The refusal comes before the provider is asked for memory.
  EXPECT_TRUE(provider.events.empty());
  Allocation ok = alloc.alloc((size_t(4) << 30) - 256, 256, 0, 0, true);
  EXPECT_NE(ok.page, nullptr);
  alloc.free(ok);
}

// Shared by every rebound form of the allocator below.
bool failListNodes = false;

// Containers rebind their allocator to an internal node type, which is why the converting
// constructor and the comparison across types are needed.
template <class T>
struct ThrowingAllocator {
  using value_type    = T;
  ThrowingAllocator() = default;
  template <class U>
  ThrowingAllocator(const ThrowingAllocator<U>&) {}
  T* allocate(size_t n) {
    if (failListNodes) throw std::bad_alloc();
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, size_t n) { std::allocator<T>().deallocate(p, n); }
  template <class U>
  bool operator==(const ThrowingAllocator<U>&) const {
    return true;
  }
};

TEST(DeviceAllocatorFailure, APageThatCannotBeListedGivesItsMemoryBack) {
  FakeProvider provider;
  Detail::DeviceAllocator<FakeProvider, ThrowingAllocator> alloc(provider);
  // Raised after construction, so the failure hits the listing of the page, when the provider has
  // already handed out its memory.
  failListNodes = true;
  EXPECT_THROW(alloc.alloc(KiB, 1, 0, 0, true), std::bad_alloc);
  failListNodes = false;
  ASSERT_EQ(provider.count('a'), 1u);
  EXPECT_EQ(provider.lastFree, provider.events[0].mem);
  EXPECT_EQ(alloc.pageCount(), 0u);
}

}  // namespace
