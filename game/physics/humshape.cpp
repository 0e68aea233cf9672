/*
 * Computes the capsule's box around its origin: radius 0.3 and half height 0.5 give half sizes
 * 0.3, 0.8, 0.3.
 */
#include "humshape.h"

void DynamicWorld::HumShape::getAabb(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax) const {
  const btScalar r = getRadius();
  const btVector3 ext(r, r + getHalfHeight(), r);
  aabbMin = t.getOrigin() - ext;
  aabbMax = t.getOrigin() + ext;
}
