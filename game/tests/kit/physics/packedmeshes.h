#pragma once

#include <graphics/mesh/packedmesh.h>

#include <skarda/material.h>

#include <array>
#include <cstdint>
#include <vector>

// Packed meshes written field by field, for the physics meshes' tests: the packer itself leaves
// out what these tests need to see handled (sub-meshes without collision, bad vertices).
namespace game_kit::physics {

struct SubMeshSpec {
  skarda::MaterialGroup group = skarda::MaterialGroup::STONE;
  bool noCollision            = false;
  std::vector<uint32_t> indices;
};

// Positions in centimetres; the sub-meshes' index ranges follow each other in the given order.
PackedMesh packedMesh(const std::vector<std::array<float, 3>>& positions, const std::vector<SubMeshSpec>& subs);

}  // namespace game_kit::physics
