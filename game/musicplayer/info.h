#pragma once

#include <string>

namespace Dx8 {

class Riff;

// The byte-string name of an "INFO" list.
class Info final {
 public:
  Info() = default;
  explicit Info(Riff& chunk);

  std::string inam;
};

}  // namespace Dx8
