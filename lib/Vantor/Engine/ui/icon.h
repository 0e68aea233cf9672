#pragma once

#include <Vantor/utility/export.h>

#include <cstdint>

namespace Vantor {

// An image for controls, kept in a normal and a disabled variant. So far it holds no image: the
// sprites come with the texture atlas.
class VANTOR_API Icon {
 public:
  enum State : std::uint8_t {
    ST_Normal   = 0,
    ST_Disabled = 1,
    ST_Count    = 2,
  };

  Icon();
};

}  // namespace Vantor
