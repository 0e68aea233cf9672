#pragma once

#include "physics/physicvbo.h"

#include <btBulletCollisionCommon.h>

class PackedMesh;

// The collision shape of one static mesh prototype: its triangles, a tree over them and one
// friction for the whole mesh. Shared by every object placed from the prototype.
class PhysicMeshShape {
 public:
  explicit PhysicMeshShape(PackedMesh&& packed);
  PhysicMeshShape(const PhysicMeshShape&)            = delete;
  PhysicMeshShape& operator=(const PhysicMeshShape&) = delete;
  ~PhysicMeshShape();

  // Null when no sub-mesh has collision and triangles; the caller owns the result.
  static PhysicMeshShape* load(PackedMesh&& packed);

  float friction() const { return frict; }
  // Null only when every triangle was refused; load never returns such a shape.
  btCollisionShape* collisionShape() const { return shape; }
  const PhysicVbo& vbo() const { return mesh; }

 private:
  static float meanFriction(const PackedMesh& packed);

  float frict = 0;
  PhysicVbo mesh;
  btBvhTriangleMeshShape* shape = nullptr;
};
