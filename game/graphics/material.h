#pragma once

#include <cstdint>

// How one piece of geometry is drawn. Only the blending kinds are in place so far; the fields and
// constructors come with mesh loading.
class Material {
 public:
  enum AlphaFunc : uint8_t {
    Solid         = 0,
    AlphaTest     = 1,
    Water         = 2,
    Ghost         = 3,
    Multiply      = 4,
    Multiply2     = 5,
    Transparent   = 6,
    AdditiveLight = 7,
  };
};
