#pragma once

#include "graphics/material.h"

#include <cstddef>
#include <string>
#include <vector>

class PackedMesh;

// A skinned mesh ready to draw: its draw ranges, neighbours that draw alike merged. So far only
// the ranges and materials; the GPU buffers come with the renderer.
class AnimMesh {
 public:
  struct SubMesh {
    Material material;
    std::string texName;
    size_t iboOffset = 0;
    size_t iboSize   = 0;
  };

  explicit AnimMesh(const PackedMesh& data);
  AnimMesh(AnimMesh&&)            = default;
  AnimMesh& operator=(AnimMesh&&) = default;

  std::vector<SubMesh> sub;
};
