#pragma once

#include <Vantor/math/basicpoint.h>
#include <Vantor/math/matrix.h>

#include <array>
#include <cstdint>

// The culling volume of one view: six planes (xyz the normal, w the distance) with the matrix and
// the target size they were made from.
struct Frustrum {
  std::array<Vantor::Vec4, 6> planes{};
  Vantor::Matrix4x4 mat = Vantor::Matrix4x4::mkIdentity();
  uint32_t width        = 0;
  uint32_t height       = 0;

  // A volume that holds nothing, for views that draw nothing this frame.
  void clear() {
    planes = {};
    width  = 0;
    height = 0;
  }
};
