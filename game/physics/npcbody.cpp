/*
 * Builds the ghost body of a character and keeps its transform in step with the feet position.
 */
#include "npcbody.h"

#include <cmath>

namespace {

btRigidBody::btRigidBodyConstructionInfo bodyInfo(btCollisionShape* shape) {
  // Mass 0 and no motion state: the library's simulation does not move the body.
  return btRigidBody::btRigidBodyConstructionInfo(0, nullptr, shape, btVector3(0, 0, 0));
}

}  // namespace

DynamicWorld::NpcBody::NpcBody(btCollisionShape* shape) : btRigidBody(bodyInfo(shape)) {
  setUserIndex(C_Ghost);
  setCollisionFlags(CF_NO_CONTACT_RESPONSE);
}

DynamicWorld::NpcBody::~NpcBody() {
  delete getCollisionShape();
}

void DynamicWorld::NpcBody::setPosition(const Vantor::Vec3& p) {
  pos = p;
  btTransform tr;
  tr.setIdentity();
  // With h 180 and gPadd 90 the centre lies 90 + 45 + 15 = 150 above the feet.
  tr.setOrigin(CollisionWorld::toMeters(Vantor::Vec3{p.x, p.y + groundOffset(), p.z}));
  setWorldTransform(tr);
}

Vantor::Vec3 DynamicWorld::NpcBody::rotatedCenter() const {
  const float c = std::cos(angle), s = std::sin(angle);
  return {bboxCen.x * c - bboxCen.z * s, bboxCen.y, bboxCen.x * s + bboxCen.z * c};
}
