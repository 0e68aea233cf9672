#pragma once

#include <skarda/mesh.h>
#include <skarda/multi_resolution_mesh.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// Index checks of the meshes handed to the packer: the readers keep indices as stored, so every
// triangle is checked once, before packing, against the lists it points into.
namespace PackedMeshInput {

// The numbers of the world-mesh triangles whose material, vertex and feature indices all lie
// inside the mesh, ascending. Logs one error line with the count when any is left out.
std::vector<std::uint32_t> validTriangles(const skarda::Mesh& mesh);

// Whether the triangle's wedges exist and name existing positions.
bool isValid(const skarda::MeshTriangle& tri, const skarda::SubMesh& sub, std::size_t positions);

// Logs the one error line of a mesh with left-out triangles; nothing when the count is 0.
void reportDropped(std::size_t count, const char* kind);

}  // namespace PackedMeshInput
