#include "item.h"

Item::Item(World& owner) : owner(owner) {}

Item::~Item() = default;

void Item::setObjMatrix(const Vantor::Matrix4x4& m) {
  pos = m;
  physic.setObjMatrix(m);
}

Vantor::Vec3 Item::position() const {
  return {pos.at(3, 0), pos.at(3, 1), pos.at(3, 2)};
}

void Item::setPhysicsEnable(DynamicWorld& world, const Bounds& b, skarda::MaterialGroup group) {
  physic = world.dynamicObj(pos, b, group);
  physic.setItem(this);
}

void Item::setPhysicsDisable() {
  physic = DynamicWorld::Item();
}
