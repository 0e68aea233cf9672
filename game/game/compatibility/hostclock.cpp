/*
 * Splits the current wall-clock time into local calendar fields and the milliseconds of the
 * running second.
 */
#include "hostclock.h"

#include "utils/localtime.h"

#include <chrono>
#include <ctime>

std::array<uint16_t, 8> HostClock::localSystemTime() {
  const auto now     = std::chrono::system_clock::now();
  const auto seconds = std::chrono::floor<std::chrono::seconds>(now);
  // Flooring to seconds first keeps this remainder within 0 to 999.
  const auto millis  = std::chrono::duration_cast<std::chrono::milliseconds>(now - seconds).count();
  tm local{};
  // A failed conversion gives eight zeros.
  if (!LocalTime::of(std::chrono::system_clock::to_time_t(seconds), local)) return {};
  return {uint16_t(local.tm_year + 1900), uint16_t(local.tm_mon + 1),
          uint16_t(local.tm_wday),        uint16_t(local.tm_mday),
          uint16_t(local.tm_hour),        uint16_t(local.tm_min),
          uint16_t(local.tm_sec),         uint16_t(millis)};
}
