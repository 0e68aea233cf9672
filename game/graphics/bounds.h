#pragma once

#include <Vantor/math/basicpoint.h>

// An axis-aligned box in an object's own space; the culling code grows it with its radius.
class Bounds {
 public:
  Vantor::Vec3 bbox[2] = {};
  float rConservative  = 0;
};
