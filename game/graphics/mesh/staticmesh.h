#pragma once

#include "graphics/material.h"
#include "resources.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class PackedMesh;

// A rigid mesh ready to draw: its draw ranges, each with its material. So far only the ranges and
// materials; the GPU buffers come with the renderer.
class StaticMesh {
 public:
  // One vertex animation of a morph mesh.
  struct Morph {
    std::string name;
    size_t numFrames       = 0;
    size_t samplesPerFrame = 0;
    int32_t layer          = 0;
    uint64_t tickPerFrame  = 50;
    uint64_t duration      = 0;
    size_t index           = 0;  // first entry of its block of the morph index list
  };

  struct SubMesh {
    Material material;
    std::string texName;
    size_t iboOffset = 0;
    size_t iboLength = 0;
  };

  explicit StaticMesh(const PackedMesh& data);
  // One meshlet of a decal quad: at most 64 vertices and 63 triangles.
  StaticMesh(const Material& mat, std::vector<Resources::Vertex> vbo, std::vector<uint32_t> ibo);
  StaticMesh(StaticMesh&&)            = default;
  StaticMesh& operator=(StaticMesh&&) = default;

  std::vector<SubMesh> sub;
};
