#include "physicmesh.h"

#include "graphics/mesh/attachbinder.h"
#include "graphics/mesh/protomesh.h"
#include "graphics/mesh/skeleton.h"

PhysicMesh::PhysicMesh(const ProtoMesh& proto, DynamicWorld& owner, bool movable) : ani(&proto) {
  const auto identity = Vantor::Matrix4x4::mkIdentity();
  sub.reserve(proto.attach.size());
  for (const auto& a : proto.attach) {
    const PhysicMeshShape* shape = a.shape.get();
    sub.push_back(movable ? owner.movableObj(shape, identity) : owner.staticObj(shape, identity));
  }
}

PhysicMesh::PhysicMesh(PhysicMesh&&) noexcept            = default;
PhysicMesh& PhysicMesh::operator=(PhysicMesh&&) noexcept = default;
PhysicMesh::~PhysicMesh()                                = default;

void PhysicMesh::setSkeleton(const Skeleton* sk) {
  skeleton = sk;
  binder.reset();
  // The binder is the object's own, so placing bodies needs no resource cache (and no device).
  if (skeleton != nullptr && ani != nullptr) binder = std::make_unique<AttachBinder>(*skeleton, *ani);
}

void PhysicMesh::setObjMatrix(const Vantor::Matrix4x4& obj) {
  implSetObjMatrix(obj, skeleton != nullptr && !skeleton->tr.empty() ? skeleton->tr.data() : nullptr);
}

void PhysicMesh::setPose(const Vantor::Matrix4x4* boneTransforms) {
  implSetObjMatrix(Vantor::Matrix4x4::mkIdentity(), boneTransforms);
}

void PhysicMesh::setInteractive(Interactive* it) {
  for (auto& s : sub) s.setInteractive(it);
}

void PhysicMesh::implSetObjMatrix(const Vantor::Matrix4x4& obj, const Vantor::Matrix4x4* bones) {
  // Attachments placed on a bone are remembered: the rest follow the object. (Taking "the rest" as
  // every attachment from the binder's length on would put a bone-bound attachment with a higher
  // index back at the object matrix.)
  onBone.assign(sub.size(), 0);
  if (binder != nullptr && bones != nullptr) {
    const size_t boneCount = skeleton != nullptr ? skeleton->tr.size() : 0;
    for (size_t i = 0; i < binder->bind.size() && i < ani->submeshId.size(); ++i) {
      const auto& id = ani->submeshId[i];
      if (id.subId != 0 || id.id >= sub.size()) continue;
      const size_t bone = binder->bind[i];
      if (bone >= boneCount) continue;
      sub[id.id].setObjMatrix(bones[bone]);
      onBone[id.id] = 1;
    }
  }
  for (size_t i = 0; i < sub.size(); ++i) {
    if (onBone[i] == 0) sub[i].setObjMatrix(obj);
  }
}
