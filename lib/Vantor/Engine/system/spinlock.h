#pragma once

#include <atomic>

#include <sched.h>

namespace Vantor::Detail {

// For short critical sections: spins on test-and-set and yields the thread between attempts.
class SpinLock {
 public:
  void lock() {
    while (flg.test_and_set(std::memory_order_acquire)) sched_yield();
  }
  bool try_lock() { return !flg.test_and_set(std::memory_order_acquire); }
  void unlock() { flg.clear(std::memory_order_release); }

 private:
  std::atomic_flag flg = ATOMIC_FLAG_INIT;
};

}  // namespace Vantor::Detail
