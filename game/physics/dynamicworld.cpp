#include "dynamicworld.h"

DynamicWorld::DynamicWorld(World& owner, const skarda::Mesh& /*worldMesh*/) : owner(owner) {}

DynamicWorld::~DynamicWorld() = default;

DynamicWorld::RayLandResult DynamicWorld::landRay(const Vantor::Vec3& from, float /*maxDy*/) const {
  RayLandResult r;
  r.v = from;
  return r;
}

void DynamicWorld::tick(uint64_t /*dt*/) {}
