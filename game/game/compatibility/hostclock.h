#pragma once

#include <array>
#include <cstdint>

// The host's wall clock in the layout of the Windows system-time record that scripts read:
// year, month (from 1), day of week (0 is Sunday), day, hour, minute, second, milliseconds.
class HostClock {
 public:
  static std::array<uint16_t, 8> localSystemTime();
};
