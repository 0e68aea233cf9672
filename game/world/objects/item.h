#pragma once

#include "physics/dynamicworld.h"

#include <Vantor/math/basicpoint.h>
#include <Vantor/math/matrix.h>
#include <skarda/material.h>

#include <memory>

namespace skarda {
class IItem;
}

class Bounds;
class World;

// An item lying in a world. In this form it holds only its transform, its script record and,
// while dropped, its simulated physics body.
class Item {
 public:
  explicit Item(World& owner);
  Item(const Item&)            = delete;
  Item& operator=(const Item&) = delete;
  virtual ~Item();

  World& world() const { return owner; }
  // Places the item; its physics body follows.
  void setObjMatrix(const Vantor::Matrix4x4& m);
  const Vantor::Matrix4x4& transform() const { return pos; }
  Vantor::Vec3 position() const;

  // Gives the item a simulated box of its bounds on the world's physics.
  void setPhysicsEnable(DynamicWorld& physic, const Bounds& b, skarda::MaterialGroup group);
  // Ends the simulation: the body leaves the physics world and is freed.
  void setPhysicsDisable();
  bool isPhysicsEnabled() const { return !physic.isEmpty(); }
  const DynamicWorld::Item& physicsBody() const { return physic; }

  std::shared_ptr<skarda::IItem> hitem;

 private:
  World& owner;
  Vantor::Matrix4x4 pos = Vantor::Matrix4x4::mkIdentity();
  DynamicWorld::Item physic;
};
