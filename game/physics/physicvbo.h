#pragma once

#include "resources.h"

#include <skarda/material.h>

#include <btBulletCollisionCommon.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class PackedMesh;

static_assert(sizeof(btScalar) == 4, "the physics meshes hand the library float vertices at a 16-byte stride");
static_assert(sizeof(btVector3) == 16);

// An indexed triangle array in metres for the physics library, split into segments: one per
// material (and, on the landscape, per sector). A ray's sub-part index is the segment index, which
// gives the surface group and the sector back. Triangles are stored with the opposite winding of
// the render mesh; the facade's rays drop triangles that face away from them.
class PhysicVbo : public btTriangleIndexVertexArray {
 public:
  struct Segment {
    size_t off                = 0;
    int32_t size              = 0;
    skarda::MaterialGroup mat = skarda::MaterialGroup::UNDEFINED;
    const char* sector        = nullptr;
  };

  // The quantized tree stores a node's sub-part and triangle number in one 31-bit field; the
  // linked library decides how many of those bits name the sub-part.
  static constexpr uint32_t maxQuantizedSegments  = 16;
  static constexpr uint64_t maxQuantizedTriangles = uint64_t(1) << (31 - MAX_NUM_PARTS_IN_BITS);
  static_assert((uint64_t(1) << MAX_NUM_PARTS_IN_BITS) >= maxQuantizedSegments,
                "the quantized tree of the linked library cannot tell 16 segments apart");

  explicit PhysicVbo(const std::vector<Resources::Vertex>& v);
  // Over vertices kept by the caller, who must keep them alive as long as the vbo.
  explicit PhysicVbo(const std::vector<btVector3>* v);
  explicit PhysicVbo(PackedMesh&& packed);
  PhysicVbo(const PhysicVbo&)            = delete;
  PhysicVbo& operator=(const PhysicVbo&) = delete;

  void addIndex(const std::vector<uint32_t>& index, size_t iboOff, size_t iboLen, skarda::MaterialGroup mat);
  void addIndex(const std::vector<uint32_t>& index, size_t iboOff, size_t iboLen, skarda::MaterialGroup mat,
                const char* sector);

  skarda::MaterialGroup materialId(size_t segment) const;
  const char* sectorName(size_t segment) const;
  std::string_view validateSectorName(std::string_view name) const;

  bool useQuantization() const;
  bool isEmpty() const { return segments.empty(); }
  const std::vector<Segment>& segmentList() const { return segments; }
  const std::vector<uint32_t>& indices() const { return id; }

 private:
  // A triangle goes in only when its three vertices exist and are finite; the first one refused
  // is logged, once per mesh.
  bool validTriangle(uint32_t a, uint32_t b, uint32_t c);
  void reportBadTriangle(const char* what);
  void addSegment(size_t off, size_t iboLen, skarda::MaterialGroup mat, const char* sector);
  void rebind();

  std::vector<btVector3> vStorage;
  const std::vector<btVector3>& vert;
  std::vector<uint32_t> id;
  std::vector<Segment> segments;
  bool badReported = false;
};
