#pragma once

#include <cstdint>

namespace vantor_kit {

// Puts a clock of its own behind Application::tickCount for as long as it lives: it stands still
// until the test moves it. Only one may exist at a time.
class FakeClock {
 public:
  explicit FakeClock(std::uint64_t startMs = 1000000);
  ~FakeClock();
  FakeClock(const FakeClock&)            = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  void set(std::uint64_t ms);
  void advance(std::uint64_t ms);
  // Sets the raw nanoseconds the tick counter divides.
  void setNanos(std::int64_t ns);
};

}  // namespace vantor_kit
