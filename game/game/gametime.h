#pragma once

#include <cstdint>

// The world clock: signed milliseconds since day 0 at 00:00.
using gtime = int64_t;

// The clock's units: one day, one hour and one minute.
inline constexpr gtime dayMilis    = 86'400'000;
inline constexpr gtime hourMilis   = 3'600'000;
inline constexpr gtime minuteMilis = 60'000;
