#pragma once

#include <cstdint>

namespace Vantor {

// Where text sits in its rectangle; AlignVCenter wins over AlignBottom, AlignHCenter over AlignRight.
enum AlignFlag : std::uint8_t {
  NoAlign      = 0,
  AlignLeft    = 1,
  AlignHCenter = 2,
  AlignRight   = 4,
  AlignTop     = 8,
  AlignVCenter = 16,
  AlignBottom  = 32,
};

inline constexpr AlignFlag operator|(AlignFlag a, AlignFlag b) {
  return AlignFlag(std::uint8_t(a) | std::uint8_t(b));
}

}  // namespace Vantor
