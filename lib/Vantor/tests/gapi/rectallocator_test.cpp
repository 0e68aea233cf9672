#include <Vantor/gapi/rectallocator.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

using namespace Vantor;

namespace {

// Page storage that only remembers its size, and counts what the allocator asked of it.
struct SizeProvider {
  struct DeviceMemory {
    uint32_t w = 0, h = 0;
    bool freed = false;
  };

  DeviceMemory alloc(uint32_t w, uint32_t h) {
    made.push_back({w, h});
    return {w, h, false};
  }
  void free(DeviceMemory& m) {
    m.freed = true;
    ++freed;
  }

  std::vector<std::pair<uint32_t, uint32_t>> made;
  int freed = 0;
};

using Rects      = RectAllocator<SizeProvider>;
using Allocation = Rects::Allocation;

struct Placement {
  uint32_t w, h;
  size_t page;
  Rect pageRect;
};

TEST(RectAllocator, PlacesBySplitRuleFirstFitOverPages) {
  struct Case {
    const char* name;
    std::vector<Placement> seq;
  };
  const Case cases[] = {
      // 502 x 512 is not less than 492 x 512: the full-width strip below comes first.
      {"two glyphs stack", {{10, 20, 0, {0, 0, 512, 512}}, {10, 20, 0, {0, 20, 512, 512}}}},
      // 12 x 512 is less than 502 x 512: the full-height strip to the right comes first, and a
      // rectangle of its width splits it in two.
      {"wide then narrow",
       {{500, 10, 0, {0, 0, 512, 512}}, {12, 100, 0, {500, 0, 512, 512}}, {20, 20, 0, {0, 10, 512, 512}}}},
      {"exact fit of a strip", {{512, 12, 0, {0, 0, 512, 512}}, {512, 500, 0, {0, 12, 512, 512}}}},
      {"large image gets its own size", {{600, 100, 0, {0, 0, 600, 512}}, {100, 600, 1, {0, 0, 512, 600}}}},
      {"full page then next page",
       {{512, 512, 0, {0, 0, 512, 512}}, {1, 1, 1, {0, 0, 512, 512}}, {512, 511, 1, {0, 1, 512, 512}}}},
      // Depth first: the strip below the first rectangle is tried before the piece beside it.
      {"first page keeps the first fit",
       {{300, 300, 0, {0, 0, 512, 512}}, {400, 400, 1, {0, 0, 512, 512}}, {200, 200, 0, {0, 300, 512, 512}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SizeProvider p;
    Rects rects(p);
    std::vector<Allocation> held;
    for (const Placement& pl : c.seq) {
      Allocation a = rects.alloc(pl.w, pl.h);
      ASSERT_FALSE(a.isEmpty());
      EXPECT_EQ(a.pageIndex(), pl.page);
      EXPECT_EQ(a.pageRect(), pl.pageRect);
      EXPECT_EQ(a.pos(), Point(pl.pageRect.x, pl.pageRect.y));
      held.push_back(std::move(a));
    }
  }
}

TEST(RectAllocator, EmptyRequestsGiveEmptyAllocations) {
  SizeProvider p;
  Rects rects(p);
  for (auto [w, h] : {std::pair{0u, 5u}, {5u, 0u}, {0u, 0u}}) {
    Allocation a = rects.alloc(w, h);
    EXPECT_TRUE(a.isEmpty());
    EXPECT_EQ(a.pageId(), nullptr);
    EXPECT_EQ(a.pageRect(), Rect());
  }
  EXPECT_EQ(rects.pageCount(), 0u);
  EXPECT_TRUE(p.made.empty());
}

TEST(RectAllocator, PagesComeFromTheProviderAndGoBackWithTheAllocator) {
  SizeProvider p;
  {
    Rects rects(p);
    Allocation a = rects.alloc(10, 10);
    Allocation b = rects.alloc(600, 700);
    void* first  = a.pageId();
    // Adding pages must not move the ones sprites already point at.
    for (int i = 0; i < 20; ++i) rects.alloc(512, 512);
    EXPECT_EQ(a.pageId(), first);
    EXPECT_NE(a.pageId(), b.pageId());
    EXPECT_EQ(&a.memory(), &rects.pageMemory(0));
    EXPECT_EQ(b.memory().w, 600u);
    EXPECT_EQ(b.memory().h, 700u);
  }
  ASSERT_GE(p.made.size(), 2u);
  EXPECT_EQ(p.made[0], std::make_pair(512u, 512u));
  EXPECT_EQ(p.made[1], std::make_pair(600u, 700u));
  EXPECT_EQ(p.freed, int(p.made.size()));
}

// Allocations that outlive their allocator keep their rectangles, not the page storage, which went
// back to the provider with the allocator; releasing them afterwards is safe, in any order.
TEST(RectAllocator, AllocationsMayOutliveTheirAllocator) {
  SizeProvider p;
  auto rects   = std::make_unique<Rects>(p);
  Allocation a = rects->alloc(10, 10);
  Allocation b = rects->alloc(20, 30);
  Allocation c = a;
  Allocation big = rects->alloc(600, 700);
  const Rect where = b.pageRect();
  const Point at   = b.pos();
  rects.reset();
  EXPECT_EQ(p.freed, int(p.made.size()));
  EXPECT_EQ(p.made.size(), 2u);
  EXPECT_TRUE(b.memory().freed);
  EXPECT_EQ(b.pageRect(), where);
  EXPECT_EQ(b.pos(), at);
  a   = Allocation();
  big = Allocation();
  Allocation d = std::move(c);
  b = Allocation();
  d = Allocation();
  EXPECT_EQ(p.freed, int(p.made.size())) << "nothing is given back twice";

  // Released after its allocator, an allocation leaves the rectangles of another one alone.
  auto gone       = std::make_unique<Rects>(p);
  Allocation late = gone->alloc(10, 10);
  gone.reset();
  Rects live(p);
  const Allocation held = live.alloc(10, 10);
  late                  = Allocation();
  EXPECT_NE(live.alloc(10, 10).pos(), held.pos());
}

TEST(RectAllocator, ReleasedSpaceIsOfferedAgainWhileLiveRectanglesStay) {
  SizeProvider p;
  Rects rects(p);

  Allocation whole = rects.alloc(512, 512);
  void* page       = whole.pageId();
  whole            = Allocation();
  // The root survives its release and takes a whole page again.
  Allocation again = rects.alloc(512, 512);
  EXPECT_EQ(again.pageId(), page);
  EXPECT_EQ(rects.pageCount(), 1u);
  again = Allocation();

  Allocation a = rects.alloc(10, 20);
  Allocation b = rects.alloc(10, 20);
  Allocation c = a;  // a share keeps the rectangle
  a            = Allocation();
  EXPECT_EQ(rects.alloc(10, 20).pos(), Point(0, 40));
  c            = Allocation();
  Allocation d = rects.alloc(10, 20);
  EXPECT_EQ(d.pos(), Point(0, 0));
  EXPECT_EQ(b.pos(), Point(0, 20));

  b = Allocation();
  d = Allocation();
  // Everything released: the page folds back into one free rectangle.
  EXPECT_EQ(rects.alloc(512, 512).pageId(), page);
  EXPECT_EQ(rects.pageCount(), 1u);
}

TEST(RectAllocator, RandomPlacementsNeverOverlapAndFoldBack) {
  SizeProvider p;
  Rects rects(p);
  auto& pool        = Rects::Node::allocator();
  const size_t base = pool.takenCount();

  std::mt19937 rng(7);
  struct Live {
    Allocation a;
    uint32_t w, h;
  };
  std::vector<Live> live;
  for (int step = 0; step < 3000; ++step) {
    if (!live.empty() && rng() % 3 == 0) {
      live.erase(live.begin() + rng() % live.size());
      continue;
    }
    const uint32_t w = 1 + rng() % 90, h = 1 + rng() % 90;
    live.push_back({rects.alloc(w, h), w, h});
  }
  for (size_t i = 0; i < live.size(); ++i) {
    const Rect ri(live[i].a.pos().x, live[i].a.pos().y, int(live[i].w), int(live[i].h));
    const Rect pg = live[i].a.pageRect();
    ASSERT_LE(ri.x + ri.w, pg.w);
    ASSERT_LE(ri.y + ri.h, pg.h);
    for (size_t j = i + 1; j < live.size(); ++j) {
      if (live[i].a.pageId() != live[j].a.pageId()) continue;
      const Rect rj(live[j].a.pos().x, live[j].a.pos().y, int(live[j].w), int(live[j].h));
      const bool apart =
          ri.x + ri.w <= rj.x || rj.x + rj.w <= ri.x || ri.y + ri.h <= rj.y || rj.y + rj.h <= ri.y;
      ASSERT_TRUE(apart) << i << " and " << j;
    }
  }
  const size_t pages = rects.pageCount();
  live.clear();
  // Only the page roots remain taken from the pool.
  EXPECT_EQ(pool.takenCount() - base, pages);
}

struct Slot {
  uint64_t owner = 0;
};
using SlotPool = Rects::Allocator<Slot>;

TEST(RectAllocatorPool, GrowsPastOneBlockAndReusesGivenSlots) {
  SlotPool pool;
  EXPECT_EQ(pool.blockCount(), 1u);
  std::set<void*> seen;
  std::vector<void*> taken;
  for (int i = 0; i < 33; ++i) {
    void* s = pool.take();
    EXPECT_TRUE(seen.insert(s).second);
    taken.push_back(s);
  }
  EXPECT_EQ(pool.blockCount(), 2u);
  EXPECT_EQ(pool.takenCount(), 33u);

  Slot outside;
  pool.give(&outside);  // not a slot of this pool: ignored
  EXPECT_EQ(pool.takenCount(), 33u);

  pool.give(taken[5]);
  EXPECT_EQ(pool.take(), taken[5]);
  for (void* s : taken) pool.give(s);
  EXPECT_EQ(pool.takenCount(), 0u);
  for (int i = 0; i < 64; ++i) pool.take();
  EXPECT_EQ(pool.blockCount(), 2u);
}

TEST(RectAllocatorPool, ThreadsNeverShareASlot) {
  SlotPool pool;
  constexpr int kThreads = 4, kRounds = 300, kHeld = 20;
  std::atomic<int> clashes{0};
  std::vector<std::thread> th;
  for (int t = 0; t < kThreads; ++t)
    th.emplace_back([&, t] {
      std::vector<Slot*> mine;
      for (int r = 0; r < kRounds; ++r) {
        for (int i = 0; i < kHeld; ++i) {
          auto* s = new (pool.take()) Slot{uint64_t(t + 1) << 32 | uint64_t(r)};
          mine.push_back(s);
        }
        std::this_thread::yield();
        for (Slot* s : mine) {
          if (s->owner != (uint64_t(t + 1) << 32 | uint64_t(r))) clashes.fetch_add(1);
          pool.give(s);
        }
        mine.clear();
      }
    });
  for (auto& x : th) x.join();
  EXPECT_EQ(clashes.load(), 0);
  EXPECT_EQ(pool.takenCount(), 0u);
  EXPECT_GE(pool.blockCount() * 32, size_t(kHeld));
}

}  // namespace
