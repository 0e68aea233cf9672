#pragma once

#include <cstddef>
#include <string>

namespace game_kit {

// The name of a kit function's parameter i: "P0", "P1", ... (appended, not concatenated: g++ 12
// misreads "P" + string as overlapping copies).
inline std::string paramName(size_t i) {
  std::string name = "P";
  name += std::to_string(i);
  return name;
}

}  // namespace game_kit
