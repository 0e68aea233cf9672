/*
 * Keeps pointers to trigger boxes and finds the one a segment hits. The boxes are not owned, and
 * their order decides which hit wins, so replace and del preserve it.
 */
#include "bboxlist.h"

#include <algorithm>

void DynamicWorld::BBoxList::replace(BBoxBody* was, BBoxBody* now) {
  for (auto& b : body) {
    if (b == was) b = now;
  }
}

void DynamicWorld::BBoxList::del(BBoxBody* b) {
  auto i = std::find(body.begin(), body.end(), b);
  if (i != body.end()) body.erase(i);
}

DynamicWorld::BBoxBody* DynamicWorld::BBoxList::rayTest(const btVector3& a, const btVector3& b) const {
  if (a == b) return nullptr;
  btTransform from, to;
  // A default btTransform is uninitialised, so the rotation must be set too.
  from.setIdentity();
  to.setIdentity();
  from.setOrigin(a);
  to.setOrigin(b);
  for (auto* box : body) {
    // A fresh callback per box keeps hits apart.
    btCollisionWorld::ClosestRayResultCallback cb(a, b);
    cb.m_collisionFilterGroup = 1;
    cb.m_collisionFilterMask  = -1;
    const btRigidBody* obj    = box->obj.get();
    btCollisionWorld::rayTestSingle(from, to, const_cast<btRigidBody*>(obj), obj->getCollisionShape(),
                                    obj->getWorldTransform(), cb);
    if (cb.hasHit()) return box;
  }
  return nullptr;
}
