#include "hostclock.h"

#include <ctime>

std::array<uint16_t, 8> HostClock::localSystemTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const time_t seconds = now.tv_sec;
  tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return {};
  return {uint16_t(local.tm_year + 1900), uint16_t(local.tm_mon + 1),     uint16_t(local.tm_wday),
          uint16_t(local.tm_mday),        uint16_t(local.tm_hour),        uint16_t(local.tm_min),
          uint16_t(local.tm_sec),         uint16_t(now.tv_nsec / 1000000)};
}
