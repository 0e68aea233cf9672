#include "utils/workers.h"

#include "utils/usablecpus.h"

#include <Vantor/system/threadname.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {
std::atomic<uint32_t> concurrencyOverride{0};
std::atomic<uint32_t> lastCount{0};
}  // namespace

Workers::Workers() {
  for (uint32_t i = 0; i < MAX_THREADS; ++i) th[i] = std::thread([this, i] { threadFunc(i); });
}

Workers::~Workers() {
  taskDone.store(0);
  {
    std::lock_guard<std::mutex> guard(sync);
    running  = false;
    workTbd  = int(MAX_THREADS);
    workSize = 0;
  }
  workWait.notify_all();
  std::this_thread::yield();
  while (taskDone.load() < int(MAX_THREADS)) std::this_thread::yield();
  for (auto& t : th) t.join();
  workFunc = Func{};
}

Workers& Workers::inst() {
  static Workers pool;
  return pool;
}

uint32_t Workers::maxThreads() {
  uint32_t n = concurrencyOverride.load();
  if (n == 0) n = UsableCpus::count();
  return std::clamp<uint32_t>(n, 1, MAX_THREADS);
}

void Workers::setThreadName(const char* name) {
  Vantor::ThreadName::setCurrent(name);
}

uint32_t Workers::lastTaskCount() {
  return lastCount.load();
}

void Workers::overrideConcurrency(uint32_t n) {
  concurrencyOverride.store(n);
}

void Workers::execWork(uint32_t fixedTasks) {
  if (workSize == 0) {
    lastCount.store(0);
    return;
  }
  if (fixedTasks != 0) {
    taskCount = std::min(fixedTasks, MAX_THREADS);
  } else {
    const size_t steps = (workSize + taskPerThread - 1) / taskPerThread - 1;
    taskCount          = steps == 0 ? 1 : uint32_t(std::min<size_t>(steps, maxThreads()));
  }
  lastCount.store(taskCount);
  if (taskCount == 1) {
    workFunc(workSet, workSize);
    return;
  }
  progressIt.store(0);
  taskDone.store(0);
  {
    std::lock_guard<std::mutex> guard(sync);
    workTbd = int(taskCount);
  }
  // One wake-up per worker wanted: waking all sixteen only to send most back to sleep costs every
  // job a round of lock contention.
  for (uint32_t i = 0; i < taskCount; ++i) workWait.notify_one();
  taskLoop();
  // Every block is claimed now. Wake-ups no worker has taken yet are taken back: those workers
  // would find nothing to do, and waiting for them to be scheduled is most of a short job's cost.
  int taken = 0;
  {
    std::lock_guard<std::mutex> guard(sync);
    taken   = int(taskCount) - workTbd;
    workTbd = 0;
  }
  while (taskDone.load() != taken) std::this_thread::yield();
  taskDone.store(0);
}

void Workers::taskLoop() {
  while (true) {
    const size_t b = size_t(progressIt.fetch_add(int(taskPerStep)));
    const size_t e = std::min(workSize, b + taskPerStep);
    if (b >= e) return;
    workFunc(workSet + b * workEltSize, e - b);
  }
}

void Workers::threadFunc(uint32_t id) {
  const std::string name = "Workers [" + std::to_string(id) + "]";
  setThreadName(name.c_str());
  while (true) {
    {
      std::unique_lock<std::mutex> lock(sync);
      workWait.wait(lock, [this] { return workTbd >= 1; });
      --workTbd;
    }
    if (!running) {
      taskDone.fetch_add(1);
      return;
    }
    taskLoop();
    taskDone.fetch_add(1);
  }
}
