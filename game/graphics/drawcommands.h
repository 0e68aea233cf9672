#pragma once

#include <cstdint>

// The GPU-driven draw lists of one view. So far only the kinds of mesh they sort commands by, which
// the pipeline library keys material pipelines on.
class DrawCommands {
 public:
  enum Type : uint8_t {
    Landscape = 0,
    Static    = 1,
    Movable   = 2,
    Animated  = 3,
    Pfx       = 4,
    Morph     = 5,
  };
};
