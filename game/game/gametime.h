#pragma once

#include <cstdint>

// The world clock: signed milliseconds since day 0 at 00:00.
using gtime = int64_t;
