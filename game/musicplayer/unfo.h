#pragma once

#include <string>

namespace Dx8 {

class Riff;

// The UTF-16 name of an "UNFO" list.
class Unfo final {
 public:
  Unfo() = default;
  explicit Unfo(Riff& chunk);

  std::u16string unam;
};

}  // namespace Dx8
