#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace skarda {
class Vfs;
}

// The program's one resource manager: the mounted game archives and every cache of loaded assets.
// Only the parts that mesh packing and animation loading need are in place so far.
class Resources {
 public:
  static constexpr std::size_t MAX_NUM_SKELETAL_NODES = 96;
  static constexpr std::size_t MAX_MORPH_LAYERS = 4;

  // The static-mesh vertex as mesh packing writes it and the GPU programs read it.
  struct Vertex {
    float pos[3];
    float norm[3];
    float uv[2];
    std::uint32_t color;
  };

  // The skinned-mesh vertex: one position per bone influence.
  struct VertexA {
    float norm[3];
    float uv[2];
    std::uint32_t color;
    float pos[4][3];
    std::uint8_t boneId[4];
    float weights[4];
  };

  // The mounted file system of the game's archives. Before a manager exists it is an empty one,
  // so lookups find nothing instead of reaching through a null manager.
  static const skarda::Vfs& vdfsIndex();
};

// GPU programs read both records byte for byte.
static_assert(sizeof(Resources::Vertex) == 36);
static_assert(offsetof(Resources::Vertex, norm) == 12);
static_assert(offsetof(Resources::Vertex, uv) == 24);
static_assert(offsetof(Resources::Vertex, color) == 32);
static_assert(sizeof(Resources::VertexA) == 92);
static_assert(offsetof(Resources::VertexA, uv) == 12);
static_assert(offsetof(Resources::VertexA, color) == 20);
static_assert(offsetof(Resources::VertexA, pos) == 24);
static_assert(offsetof(Resources::VertexA, boneId) == 72);
static_assert(offsetof(Resources::VertexA, weights) == 76);
