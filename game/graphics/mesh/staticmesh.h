#pragma once

#include "graphics/bounds.h"
#include "graphics/material.h"
#include "resources.h"

#include <Vantor/graphics/accelerationstructure.h>
#include <Vantor/graphics/indexbuffer.h>
#include <Vantor/graphics/storagebuffer.h>
#include <Vantor/graphics/vertexbuffer.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class PackedMesh;

// A rigid mesh ready to draw: its vertices, 32-bit indices and 8-bit meshlet block on the device,
// its draw ranges with their materials and its box. Without a resource manager (and so without a
// device) only the ranges, materials and box are kept.
class StaticMesh {
 public:
  using Vertex = Resources::Vertex;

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

  // The morph data the owning prototype shares with its meshes; all null for a rigid mesh.
  struct MorphAnim {
    const std::vector<Morph>* anim        = nullptr;
    const Vantor::StorageBuffer* index    = nullptr;
    const Vantor::StorageBuffer* samples  = nullptr;
  };

  struct SubMesh {
    Material material;
    size_t iboOffset = 0;
    size_t iboLength = 0;
    std::string texName;
    Vantor::AccelerationStructure blas;
  };

  StaticMesh() = default;
  explicit StaticMesh(const PackedMesh& data);
  // One meshlet of a decal quad: at most 64 vertices and 63 triangles.
  StaticMesh(const Material& mat, std::vector<Resources::Vertex> vbo, std::vector<uint32_t> ibo);
  StaticMesh(StaticMesh&&)            = default;
  StaticMesh& operator=(StaticMesh&&) = default;

  // The structure of the first range that matches exactly and has one; null otherwise.
  const Vantor::AccelerationStructure* blas(size_t iboOffset, size_t iboLength) const;

  Vantor::VertexBuffer<Vertex> vbo;
  Vantor::IndexBuffer<uint32_t> ibo;
  Vantor::StorageBuffer ibo8;
  MorphAnim morph;
  std::vector<SubMesh> sub;
  Bounds bbox;

 private:
  void makeStructures();
};
