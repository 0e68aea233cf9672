#include "utils/inlineparallelfor.h"
#include "utils/usablecpus.h"
#include "utils/workers.h"

#include <game_kit/threadnames.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

std::multiset<std::string> threadNames() {
  return game_kit::processThreadNames();
}

size_t countWorkers(const std::multiset<std::string>& names) {
  return size_t(
      std::count_if(names.begin(), names.end(), [](auto& n) { return n.rfind("Workers [", 0) == 0; }));
}

// Each worker names itself once it runs, which a loaded machine may delay: the names as soon as at
// least `n` workers carry theirs, or after ten seconds whatever they are.
std::multiset<std::string> namesOnceWorkersReach(size_t n) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto names          = threadNames();
  while (countWorkers(names) < n && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    names = threadNames();
  }
  return names;
}

struct ConcurrencyOverride {
  explicit ConcurrencyOverride(uint32_t n) { Workers::overrideConcurrency(n); }
  ~ConcurrencyOverride() { Workers::overrideConcurrency(0); }
};

TEST(Workers, Constants) {
  EXPECT_EQ(Workers::MAX_THREADS, 16u);
  EXPECT_EQ(Workers::taskPerStep, 16u);
  EXPECT_EQ(Workers::taskPerThread, 128u);
}

TEST(Workers, MaxThreadsIsTheClampedConcurrency) {
  const uint32_t cases[][2] = {{1, 1}, {2, 2}, {16, 16}, {17, 16}, {64, 16}};
  for (auto& c : cases) {
    ConcurrencyOverride o(c[0]);
    EXPECT_EQ(Workers::maxThreads(), c[1]);
  }
  EXPECT_EQ(Workers::maxThreads(), std::clamp<uint32_t>(UsableCpus::count(), 1, 16));
}

TEST(Workers, WhichJobsLeaveTheCallingThread) {
  struct Case {
    size_t n;
    uint32_t concurrency;
    uint32_t taskCount;
    bool callerOnly;
  } cases[] = {
      {0, 8, 0, true},       {1, 8, 1, true},       {256, 16, 1, true},   {257, 16, 2, false},
      {300, 16, 2, false},   {384, 16, 2, false},   {385, 16, 3, false},  {100000, 16, 16, false},
      {100000, 4, 4, false}, {100000, 2, 2, false}, {100000, 1, 1, true}, {300, 1, 1, true},
  };
  for (auto& c : cases) {
    ConcurrencyOverride o(c.concurrency);
    std::vector<std::atomic<int>> seen(c.n);
    std::atomic<int> calls{0};
    std::set<std::thread::id> threads;
    std::mutex m;
    Workers::parallelFor(seen, [&](std::atomic<int>& e) {
      e.fetch_add(1);
      calls.fetch_add(1);
      std::lock_guard<std::mutex> g(m);
      threads.insert(std::this_thread::get_id());
    });
    EXPECT_EQ(Workers::lastTaskCount(), c.taskCount) << c.n << "/" << c.concurrency;
    EXPECT_EQ(calls.load(), int(c.n));
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](auto& e) { return e.load() == 1; })) << c.n;
    if (c.callerOnly) {
      EXPECT_TRUE(threads.empty() || (threads.size() == 1 && *threads.begin() == std::this_thread::get_id()))
          << c.n << "/" << c.concurrency;
    }
  }
}

// A loop of cheap elements stays on the calling thread, in order, up to its limit; past it the
// pool shares it as any job. Either way every element runs once.
TEST(Workers, AnInlineLimitKeepsCheapLoopsOnTheCallingThread) {
  ConcurrencyOverride o(16);
  struct Case {
    size_t n, limit;
    uint32_t taskCount;  // 0: on the calling thread
  } const cases[] = {
      {1000, 1 << 17, 0}, {1000, 1000, 0}, {1001, 1000, 7}, {1000, 999, 7}, {300, 0, 2}, {0, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " elements, limit " + std::to_string(c.limit));
    std::vector<std::atomic<int>> seen(c.n);
    std::vector<size_t> order;
    std::set<std::thread::id> threads;
    std::mutex m;
    inlineParallelFor(seen, c.limit, [&](std::atomic<int>& e) {
      e.fetch_add(1);
      std::lock_guard<std::mutex> g(m);
      threads.insert(std::this_thread::get_id());
      order.push_back(size_t(&e - seen.data()));
    });
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](auto& e) { return e.load() == 1; }));
    if (c.taskCount != 0) {
      EXPECT_EQ(Workers::lastTaskCount(), c.taskCount);
      continue;
    }
    EXPECT_TRUE(threads.empty() || (threads.size() == 1 && *threads.begin() == std::this_thread::get_id()));
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
  }
}

TEST(Workers, BlocksOfSixteenInOrder) {
  ConcurrencyOverride o(16);
  std::vector<int> data(5000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = int(i);
  // Each thread records the elements it ran; within a block of 16 they must be consecutive.
  // A pool thread outlives this test and keeps its thread_local record; the number of the run tells
  // a record of this run from one left by an earlier run (--gtest_repeat), whose list is freed.
  static std::atomic<uint64_t> lastRun{0};
  const uint64_t run = ++lastRun;
  thread_local uint64_t mineRun = 0;
  thread_local std::vector<int>* mine = nullptr;
  std::mutex m;
  std::vector<std::unique_ptr<std::vector<int>>> owned;
  Workers::parallelTasks(data, [&](int& e) {
    if (mineRun != run) {
      std::lock_guard<std::mutex> g(m);
      owned.push_back(std::make_unique<std::vector<int>>());
      mine    = owned.back().get();
      mineRun = run;
    }
    mine->push_back(e);
  });
  std::vector<int> all;
  for (auto& r : owned) {
    for (size_t i = 0; i < r->size(); ++i) {
      // an element that starts no block follows its predecessor on the same thread
      if ((*r)[i] % 16 != 0) {
        ASSERT_GT(i, 0u);
        EXPECT_EQ((*r)[i], (*r)[i - 1] + 1);
      }
    }
    all.insert(all.end(), r->begin(), r->end());
  }
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, data);
}

TEST(Workers, NoWorkerTouchesTheCallableAfterTheJob) {
  ConcurrencyOverride o(16);
  std::vector<int> data(300);
  for (int round = 0; round < 300; ++round) {
    // Freed right after the job: a late worker would read freed memory, which the sanitizer reports.
    auto state = std::make_unique<std::atomic<int>>(0);
    Workers::parallelFor(data, [s = state.get()](int&) { s->fetch_add(1); });
    ASSERT_EQ(state->load(), 300);
    state.reset();
  }
}

TEST(Workers, ThreadsAreNamedAndEndWithThePool) {
  // the shared pool starts all 16 on first use, whatever the concurrency
  ConcurrencyOverride o(1);
  std::vector<int> one(1);
  Workers::parallelFor(one, [](int&) {});
  const auto before = namesOnceWorkersReach(16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(before.count("Workers [" + std::to_string(i) + "]"), 1u) << i;
  EXPECT_EQ(countWorkers(before), 16u);
  {
    Workers pool;
    EXPECT_EQ(countWorkers(namesOnceWorkersReach(32)), 32u);
  }
  EXPECT_EQ(countWorkers(threadNames()), 16u);
}

TEST(Workers, ASetWorkerCountIsWhatTheJobWakes) {
  // Whatever the hardware says: the count is the caller's.
  ConcurrencyOverride o(2);
  struct Case {
    uint32_t workers;
    size_t n;
    uint32_t taskCount;
  } cases[] = {
      {0, 300, 1}, {1, 300, 1}, {8, 300, 8}, {16, 300, 16}, {40, 5000, 16}, {4, 10, 4}, {4, 0, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.workers) + " workers, " + std::to_string(c.n) + " elements");
    std::vector<std::atomic<int>> seen(c.n);
    std::mutex m;
    std::set<std::thread::id> threads;
    Workers::parallelTasksOn(c.workers, seen, [&](std::atomic<int>& e) {
      e.fetch_add(1);
      std::lock_guard<std::mutex> g(m);
      threads.insert(std::this_thread::get_id());
    });
    EXPECT_EQ(Workers::lastTaskCount(), c.taskCount);
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](auto& e) { return e.load() == 1; }));
    EXPECT_LE(threads.size(), size_t(std::max<uint32_t>(c.taskCount, 1)) + (c.taskCount > 1 ? 1 : 0));
    if (c.taskCount <= 1) {
      EXPECT_TRUE(threads.empty() || (threads.size() == 1 && *threads.begin() == std::this_thread::get_id()));
    }
  }
}

TEST(Workers, WokenWorkersTakeTheBlocksTheCallerCannot) {
  // The caller's first element holds it until another thread has run an element: every other
  // block must be taken by a woken worker, so the job ends only if the wake-ups reach them.
  for (uint32_t workers : {2u, 8u}) {
    SCOPED_TRACE(workers);
    const auto caller = std::this_thread::get_id();
    std::atomic<int> byOthers{0};
    std::atomic<bool> gaveUp{false};
    std::vector<int> data(300);
    Workers::parallelTasksOn(workers, data, [&](int& e) {
      if (std::this_thread::get_id() != caller) {
        byOthers.fetch_add(1);
        return;
      }
      if (&e != &data[0]) return;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (byOthers.load() == 0 && !gaveUp.load()) {
        if (std::chrono::steady_clock::now() > deadline) gaveUp = true;
        std::this_thread::yield();
      }
    });
    EXPECT_FALSE(gaveUp.load()) << "no woken worker took a block";
    EXPECT_GT(byOthers.load(), 0);
  }
}

}  // namespace
