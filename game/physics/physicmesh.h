#pragma once

#include "physics/dynamicworld.h"

#include <Vantor/math/matrix.h>

#include <memory>
#include <vector>

class AttachBinder;
class Interactive;
class ProtoMesh;
class Skeleton;

// The collision bodies of one placed model or mesh: one per attachment of its prototype (empty
// where the attachment has no shape, so index i is attachment i). Bodies of attachments that hang
// on a bone follow that bone; the others follow the object.
class PhysicMesh {
 public:
  PhysicMesh(const ProtoMesh& proto, DynamicWorld& owner, bool movable);
  PhysicMesh(PhysicMesh&&) noexcept;
  PhysicMesh& operator=(PhysicMesh&&) noexcept;
  ~PhysicMesh();

  bool isEmpty() const { return sub.empty(); }
  void setSkeleton(const Skeleton* sk);
  // The object's matrix; bone-bound bodies take the skeleton's bind matrices.
  void setObjMatrix(const Vantor::Matrix4x4& obj);
  // The animated pose: its world matrices of every bone (the pose's transform()).
  void setPose(const Vantor::Matrix4x4* boneTransforms);
  void setInteractive(Interactive* it);

  const std::vector<DynamicWorld::Item>& bodies() const { return sub; }

 private:
  void implSetObjMatrix(const Vantor::Matrix4x4& obj, const Vantor::Matrix4x4* bones);

  std::vector<DynamicWorld::Item> sub;
  const ProtoMesh* ani        = nullptr;
  const Skeleton* skeleton    = nullptr;
  std::unique_ptr<AttachBinder> binder;
  std::vector<char> onBone;
};
