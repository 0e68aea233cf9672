/*
 * Keeps the time as one nanosecond counter shared by the process, which the installed tick source
 * reads; milliseconds are scaled on the way in, so 5 ms is stored as 5000000.
 */
#include "fakeclock.h"

#include <Vantor/system/ticksource.h>

#include <atomic>

namespace vantor_kit {
namespace {

std::atomic<std::int64_t> nowNs{0};

std::int64_t fakeNanos() {
  return nowNs.load();
}

}  // namespace

// The time is stored before the source is installed, so the first tick read through it already
// sees startMs.
FakeClock::FakeClock(std::uint64_t startMs) {
  set(startMs);
  Vantor::Detail::setTickSource(&fakeNanos);
}

FakeClock::~FakeClock() {
  Vantor::Detail::setTickSource(nullptr);
}

void FakeClock::set(std::uint64_t ms) {
  nowNs.store(std::int64_t(ms) * 1000000);
}

void FakeClock::advance(std::uint64_t ms) {
  nowNs.fetch_add(std::int64_t(ms) * 1000000);
}

void FakeClock::setNanos(std::int64_t ns) {
  nowNs.store(ns);
}

}  // namespace vantor_kit
