#pragma once

#include <graphics/mesh/packedmesh.h>

#include <array>
#include <cstdint>
#include <vector>

// Reads the two ray-tracing node formats back from their bytes and traverses them, next to a
// brute-force ray test over plain triangles: the hierarchies must find every closest hit.
namespace game_kit::meshes {

struct V3 {
  float x = 0, y = 0, z = 0;
};

struct Ray {
  V3 origin;
  V3 dir;
};

struct Hit {
  bool hit           = false;
  float t            = 0;
  std::uint32_t prim = 0;
};

// The 64-byte node as its offsets give it.
struct DecodedBvhNode {
  V3 lmin, lmax, rmin, rmax;
  std::uint32_t left = 0, right = 0, padd0 = 0, padd1 = 0;
};
DecodedBvhNode decodeBvhNode(const PackedMesh::BVHNode& node);

// The 80-byte node as its offsets give it.
struct DecodedBvh8Node {
  V3 p;
  std::array<std::uint8_t, 3> e{};
  std::uint8_t imask        = 0;
  std::uint32_t pNodes      = 0;
  std::uint32_t pPrimitives = 0;
  std::array<std::uint8_t, 8> meta{}, qminX{}, qmaxX{}, qminY{}, qmaxY{}, qminZ{}, qmaxZ{};
};
DecodedBvh8Node decodeBvh8Node(const std::vector<PackedMesh::UVec4>& entries, std::size_t at);

// Ray against one triangle (both faces); t > 0 only.
bool intersect(const Ray& ray, const V3& a, const V3& b, const V3& c, float& t);

// Closest hit over the given triangles of a world mesh (all of them when the list is empty).
Hit bruteForce(const skarda::Mesh& mesh, const Ray& ray, const std::vector<std::uint32_t>& only = {});
Hit traverseBvh2(const std::vector<PackedMesh::BVHNode>& nodes, const Ray& ray);
Hit traverseBvh8(const std::vector<PackedMesh::UVec4>& entries, const Ray& ray);

// Rays from random points above and around the mesh's box toward random points in it.
std::vector<Ray> randomRays(const skarda::Mesh& mesh, std::uint32_t count, std::uint32_t seed);

}  // namespace game_kit::meshes
