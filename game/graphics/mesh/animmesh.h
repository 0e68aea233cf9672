#pragma once

#include "graphics/bounds.h"
#include "graphics/material.h"
#include "resources.h"

#include <Vantor/graphics/indexbuffer.h>
#include <Vantor/graphics/storagebuffer.h>
#include <Vantor/graphics/vertexbuffer.h>

#include <cstddef>
#include <string>
#include <vector>

class PackedMesh;

// A skinned mesh ready to draw: its vertices with four bone influences, 32-bit indices and 8-bit
// meshlet block on the device, its draw ranges (neighbours that draw alike merged) and its box.
// Without a resource manager only the ranges, materials, box and bone count are kept.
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

  Vantor::VertexBuffer<Resources::VertexA> vbo;
  Vantor::IndexBuffer<uint32_t> ibo;
  Vantor::StorageBuffer ibo8;
  std::vector<SubMesh> sub;
  Bounds bbox;
  // Bone slots the vertices reference: the highest bone id + 1, 0 without vertices.
  size_t bonesCount = 0;
};
