#pragma once

#include "graphics/material.h"

#include <Vantor/math/basicpoint.h>

#include <string_view>

// Reads the vectors and blend words that effect scripts keep as text fields.
class Parser final {
 public:
  static Vantor::Vec2 loadVec2(std::string_view src);
  static Vantor::Vec3 loadVec3(std::string_view src);
  static Material::AlphaFunc loadAlpha(std::string_view src);
};
