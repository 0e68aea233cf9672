#pragma once

#include "resources.h"

#include <Vantor/math/basicpoint.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// An axis-aligned box in an object's own space with the radius of a sphere around the local origin
// that holds all of it (per axis the corner coordinate of larger magnitude).
class Bounds {
 public:
  void assign(const Vantor::Vec3* p);
  void assign(const std::pair<Vantor::Vec3, Vantor::Vec3>& b);
  void assign(const Bounds& a, const Bounds& b);
  // The positions the index range names; the range's first index is always used.
  void assign(const std::vector<Resources::Vertex>& vbo, const std::vector<uint32_t>& ibo, size_t iboOffset,
              size_t iboLength);
  void assign(const Vantor::Vec3& centre, float size);
  void assign(const std::vector<Resources::Vertex>& vbo);

  void calcR();

  Vantor::Vec3 bbox[2] = {};
  float rConservative  = 0;
};
