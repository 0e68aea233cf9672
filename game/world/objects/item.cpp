#include "item.h"

#include "game/serialize.h"
#include "world/world.h"

namespace {
size_t readInstance(Serialize& fin) {
  uint32_t sym = 0;
  fin.read(sym);
  return sym == uint32_t(-1) ? size_t(-1) : size_t(sym);
}
}  // namespace

Item::Item(World& owner, size_t instance, Type type)
    : Vob(owner), clsId(instance), type(type), physicsOn(type == T_WorldDyn) {
  setGlobalTransform(Vantor::Matrix4x4::mkIdentity());
}

void Item::setPosition(float x, float y, float z) {
  Vantor::Matrix4x4 m = transform();
  m.set(3, 0, x);
  m.set(3, 1, y);
  m.set(3, 2, z);
  setGlobalTransform(m);
}

void Item::setDirection(float x, float y, float z) {
  dir = {x, y, z};
}

void Item::setObjMatrix(const Vantor::Matrix4x4& m) {
  setGlobalTransform(m);
  physic.setObjMatrix(m);
}

void Item::setPhysicsEnable(DynamicWorld& world, const Bounds& b, skarda::MaterialGroup group) {
  physic = world.dynamicObj(transform(), b, group);
  physic.setItem(this);
  physicsOn = true;
}

void Item::setPhysicsDisable() {
  // The body leaves the physics world here, while the physics may still be walking its list.
  physic = DynamicWorld::Item();
  if (!physicsOn) return;
  physicsOn = false;
  world.invalidateVobIndex();
}

Item::Item(World& owner, Serialize& fin, Type type) : Vob(owner), clsId(readInstance(fin)), type(type) {
  Vantor::Matrix4x4 m;
  fin.read(m);
  setGlobalTransform(m);
}

void Item::save(Serialize& fout) const {
  fout.write(clsId <= uint32_t(-1) ? uint32_t(clsId) : uint32_t(-1), transform());
}
