#pragma once

#include <skarda/mesh.h>
#include <skarda/multi_resolution_mesh.h>
#include <skarda/soft_skin_mesh.h>

#include <array>
#include <cstdint>
#include <vector>

// Small meshes built in code for the packer's tests and benchmarks.
namespace game_kit::meshes {

using Tri = std::array<std::uint32_t, 3>;

// A world mesh of the given positions and triangles, one feature per position (normal up, texture
// coordinate from the position) and one material named "M0" unless materials are given.
skarda::Mesh worldMesh(const std::vector<skarda::Vec3>& positions, const std::vector<Tri>& triangles,
                       const std::vector<std::uint32_t>& materialOfTriangle = {},
                       std::size_t materialCount                            = 1);

// An n x n grid of quads in the plane y = height (two triangles each, diagonal from the lower-left
// corner), with materials in stripes of rows: row r uses material r % stripes.
skarda::Mesh gridMesh(std::uint32_t n, std::uint32_t stripes = 1, float cell = 1.f);
// A strip of triangles along x: triangle i uses positions i, i + 1, i + 2.
skarda::Mesh stripMesh(std::uint32_t triangles);
// A fan around position 0: triangle i uses 0, i + 1, i + 2.
skarda::Mesh fanMesh(std::uint32_t triangles);
// Triangles with their own three positions, spread at random in a cube of the given size.
skarda::Mesh randomSoup(std::uint32_t triangles, std::uint32_t seed, float size = 100.f);
// The same triangle again and again, each copy with positions of its own.
skarda::Mesh coincidentMesh(std::uint32_t triangles);

// A progressive mesh with one sub-mesh per entry: each sub-mesh's triangles name its own wedges,
// wedge w at position wedgePositions[w].
struct SubMeshSpec {
  std::vector<std::uint16_t> wedgePositions;
  std::vector<std::array<std::uint16_t, 3>> triangles;
  std::string material = "M";
};
skarda::MultiResolutionMesh objectMesh(const std::vector<skarda::Vec3>& positions,
                                       const std::vector<SubMeshSpec>& subMeshes);
// A soft-skin mesh over objectMesh with the influence lists given (may be shorter than the positions).
skarda::SoftSkinMesh skinMesh(const std::vector<skarda::Vec3>& positions,
                              const std::vector<SubMeshSpec>& subMeshes,
                              const std::vector<std::vector<skarda::SoftSkinWeightEntry>>& weights);

}  // namespace game_kit::meshes
