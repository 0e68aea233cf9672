#pragma once

#include <cstdint>

// How one character or guild regards another.
enum Attitude : int32_t {
  ATT_HOSTILE  = 0,
  ATT_ANGRY    = 1,
  ATT_NEUTRAL  = 2,
  ATT_FRIENDLY = 3,
  ATT_NULL     = -1,
};
