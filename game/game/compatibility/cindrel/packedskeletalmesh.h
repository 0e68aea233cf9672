#pragma once

#include "resources.h"

#include <skarda/bounding_box.h>
#include <skarda/material.h>
#include <skarda/soft_skin_mesh.h>
#include <skarda/vecmath.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// A soft-skin mesh flattened into skinned vertices and one index list, without meshlets: what the
// particle emitters sample a character's skin from.
namespace cindrel_compat {

// Laid out as the game's skinned vertex, so the two can be copied into each other.
struct SkeletalVertex {
  skarda::Vec3 Normal;
  skarda::Vec2 TexCoord;
  std::uint32_t Color = 0;
  skarda::Vec3 LocalPositions[4];
  std::uint8_t BoneIndices[4] = {};
  float Weights[4]            = {};
};

static_assert(sizeof(SkeletalVertex) == 92);
static_assert(sizeof(SkeletalVertex) == sizeof(Resources::VertexA));
static_assert(offsetof(SkeletalVertex, Normal) == offsetof(Resources::VertexA, norm));
static_assert(offsetof(SkeletalVertex, TexCoord) == offsetof(Resources::VertexA, uv));
static_assert(offsetof(SkeletalVertex, Color) == offsetof(Resources::VertexA, color));
static_assert(offsetof(SkeletalVertex, LocalPositions) == offsetof(Resources::VertexA, pos));
static_assert(offsetof(SkeletalVertex, BoneIndices) == offsetof(Resources::VertexA, boneId));
static_assert(offsetof(SkeletalVertex, Weights) == offsetof(Resources::VertexA, weights));

struct PackedSkeletalMesh {
  struct SubMesh {
    skarda::Material material;
    std::size_t indexOffset = 0;
    std::size_t indexSize   = 0;
  };

  skarda::AxisAlignedBoundingBox bbox;
  std::vector<SkeletalVertex> vertices;
  std::vector<std::uint32_t> indices;
  std::vector<SubMesh> subMeshes;
};

// One vertex per wedge with the skinning of its position (at most four influences, weights as
// stored). A wedge naming a missing position gets no skinning; a triangle naming a missing wedge
// is left out of the indices, with one error line per mesh.
PackedSkeletalMesh pack_softskin_mesh(const skarda::SoftSkinMesh& mesh);

// The mesh's own box grown by the axis-aligned box of each of its oriented boxes.
skarda::AxisAlignedBoundingBox get_total_aabb(const skarda::SoftSkinMesh& mesh);

}  // namespace cindrel_compat
