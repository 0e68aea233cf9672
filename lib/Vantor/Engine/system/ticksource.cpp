/*
 * Supplies nanosecond readings through a replaceable function pointer that is never null, so a
 * reading calls it unchecked.
 */
#include "ticksource.h"

#include <atomic>
#include <chrono>

namespace Vantor::Detail {
namespace {

std::int64_t steadyNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::atomic<SteadyNanosFn> source{&steadyNanos};

}  // namespace

void setTickSource(SteadyNanosFn fn) {
  source.store(fn != nullptr ? fn : &steadyNanos);
}

std::int64_t tickSourceNanos() {
  // Relaxed order keeps the pointer itself whole but orders no other data.
  return source.load(std::memory_order_relaxed)();
}

}  // namespace Vantor::Detail
