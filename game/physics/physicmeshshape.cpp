#include "physicmeshshape.h"

#include "graphics/mesh/packedmesh.h"
#include "physics/dynamicworld.h"

// The friction is taken before the vbo takes the packed mesh over.
PhysicMeshShape::PhysicMeshShape(PackedMesh&& packed) : frict(meanFriction(packed)), mesh(std::move(packed)) {
  if (!mesh.isEmpty()) shape = new btBvhTriangleMeshShape(&mesh, mesh.useQuantization(), true);
}

PhysicMeshShape::~PhysicMeshShape() {
  delete shape;
}

PhysicMeshShape* PhysicMeshShape::load(PackedMesh&& packed) {
  bool any = false;
  for (const auto& sub : packed.subMeshes) {
    if (!sub.material.disable_collision && sub.iboLength > 0) any = true;
  }
  if (!any) return nullptr;
  // Triangles may still all be refused (vertices that are not numbers): the library cannot build a
  // tree over nothing, so such a mesh gets no shape either.
  auto* ret = new PhysicMeshShape(std::move(packed));
  if (ret->shape == nullptr) {
    delete ret;
    return nullptr;
  }
  return ret;
}

float PhysicMeshShape::meanFriction(const PackedMesh& packed) {
  // Every sub-mesh counts, those without collision too: the mesh has one friction for all of it.
  if (packed.subMeshes.empty()) return 0;
  float sum = 0;
  for (const auto& sub : packed.subMeshes) sum += DynamicWorld::materialFriction(sub.material.group);
  return sum / float(packed.subMeshes.size());
}
