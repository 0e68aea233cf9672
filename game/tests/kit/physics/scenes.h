#pragma once

#include <skarda/material.h>
#include <skarda/mesh.h>

#include <cstdint>
#include <string>
#include <vector>

// World meshes for the physics tests and benchmarks, built in code. Lengths in centimetres. Every
// surface is wound the way the game's meshes are: seen from its visible side, so rays from that
// side hit it and rays from behind pass through.
namespace game_kit::physics {

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

// A world mesh under construction: materials first, then quads and triangles of them.
class SceneBuilder {
 public:
  // A material; name may carry a sector (":" in it keeps the sub-mesh apart).
  uint32_t material(skarda::MaterialGroup group, const std::string& name = "", bool noCollision = false);

  // A horizontal rectangle at height y from (x0, z0) to (x1, z1), visible from above (or below).
  void floor(uint32_t mat, float x0, float z0, float x1, float z1, float y, bool fromAbove = true);
  // A vertical wall in the plane x = x from (z0, y0) to (z1, y1), visible from -x (or +x).
  void wallX(uint32_t mat, float x, float z0, float y0, float z1, float y1, bool fromMinus = true);
  // A triangle in the order given; its visible side is where the corners run clockwise.
  void triangle(uint32_t mat, const Vec3& a, const Vec3& b, const Vec3& c);

  const skarda::Mesh& mesh() const { return m; }

 private:
  uint32_t vertex(const Vec3& p);
  skarda::Mesh m;
};

// A stone floor of 20 m x 20 m at y = 0 centred on the origin.
skarda::Mesh stoneFloor();
// The floor and two parallel walls 1 m apart across it (x = -50 and x = 50), 3 m high, the first
// visible from -x (towards the origin's left), the second from +x, so the room between them sees
// only their backs. The walls are WOOD, the floor STONE.
skarda::Mesh wallPair();
// A water plane at y = 0 over 20 m x 20 m, visible from both sides, a lake bed of EARTH at -300,
// a wooden bridge deck ("BRIDGE:1") at y = 100 covering -100 <= x <= 100, visible from below and
// above, and the roof of a cave under the lake at y = -150 over 300 <= x <= 700, seen from below.
skarda::Mesh waterWithBridge();
// A stone floor at y = 0 with a 2 m x 2 m hole around the origin.
skarda::Mesh floorWithHole();
// A ramp rising along +x from (0, 0) to (1000, 500), 10 m wide, EARTH.
skarda::Mesh ramp();
// A flat n x n grid of 1 m cells at y = 0 (2 n² triangles), STONE, centred on the origin.
skarda::Mesh grid(uint32_t n);

}  // namespace game_kit::physics
