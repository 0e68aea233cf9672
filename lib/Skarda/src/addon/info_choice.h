#pragma once
#include <cstdint>
#include <string>

namespace skarda {
/// One sub-choice of a dialogue entry: the text offered to the player and the symbol index of the
/// script function that choosing it runs.
struct IInfoChoice {
  std::string text;
  std::int32_t function = 0;
};
}  // namespace skarda
