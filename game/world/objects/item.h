#pragma once

#include "physics/dynamicworld.h"
#include "world/vob.h"

#include <Vantor/math/basicpoint.h>
#include <Vantor/math/matrix.h>
#include <skarda/material.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace skarda {
class IItem;
}

class Bounds;
class Serialize;

class World;

// An item lying in a level or carried. This form holds its script instance and its place; the
// item layer adds its script record, view and physics body.
class Item : public Vob {
 public:
  enum Type : uint8_t {
    T_World,
    // Also with a physics body.
    T_WorldDyn,
    T_Inventory,
  };

  Item(World& owner, size_t instance, Type type);
  // An item as a save stored it: its instance and matrix.
  Item(World& owner, Serialize& fin, Type type);

  // Writes into the open entry: u32 instance symbol, then the matrix.
  void save(Serialize& fout) const override;

  bool isDynamic() const override { return physicsOn; }
  // Places the item; its physics body, while it has one, follows.
  void setObjMatrix(const Vantor::Matrix4x4& m);
  void setPosition(float x, float y, float z);
  // Keeps the orientation.
  void setDirection(float x, float y, float z);
  const Vantor::Vec3& direction() const { return dir; }
  // Gives the item a simulated box of its bounds on the level's physics.
  void setPhysicsEnable(DynamicWorld& physic, const Bounds& b, skarda::MaterialGroup group);
  // Drops the physics body: the item rests where it is and joins the index of the world.
  void setPhysicsDisable();
  bool isPhysicsEnabled() const { return physicsOn; }
  const DynamicWorld::Item& physicsBody() const { return physic; }

  // The item's script record; empty until items carry one.
  std::shared_ptr<skarda::IItem> hitem;

  // The symbol index of the item's script instance.
  const size_t clsId;
  const Type type;
  // The owner field of the script record: the owning character's instance symbol, 0 for none.
  int32_t owner = 0;
  size_t count  = 1;

  // Weapon kinds the character's model places its weapons by. Plain flags until the item layer
  // reads them from the script's flags.
  bool is2H() const { return twoHanded; }
  bool isCrossbow() const { return crossbow; }
  bool twoHanded = false;
  bool crossbow  = false;

 private:
  Vantor::Vec3 dir;
  bool physicsOn = false;
  DynamicWorld::Item physic;

 public:
  // Reads of the script record for the searches and the script's questions; 0 and empty
  // without a record.
  uint32_t mainFlag() const;
  uint32_t itemFlags() const;
  // A spell scroll: a rune category item that stacks.
  bool isSpell() const;
  bool isSpellOrRune() const;
  int32_t spellId() const;
  // The box centre; the origin until items carry their mesh box.
  Vantor::Vec3 midPosition() const { return position(); }
  Vantor::Vec3 displayPosition() const { return midPosition(); }
  std::string_view displayName() const;
};

// A burning torch lying in the world.
class ItemTorchBurning : public Item {
 public:
  ItemTorchBurning(World& owner, size_t instance, Type type) : Item(owner, instance, type) {}
};
