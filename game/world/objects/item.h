#pragma once

#include "graphics/meshobjects.h"
#include "physics/dynamicworld.h"
#include "world/vob.h"

#include <Vantor/math/basicpoint.h>
#include <Vantor/math/matrix.h>
#include <skarda/addon/item.h>
#include <skarda/material.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

class Bounds;
class DbgPainter;
class Npc;
class ProtoMesh;
class Serialize;
class World;

// One stack of a script item: lying in a level (with its mesh, and a physics body once dropped)
// or held in an inventory (no view). The script record holds the game values; the item adds the
// stack amount, place, equipped count and spell slot.
class Item : public Vob {
 public:
  enum Type : uint8_t {
    T_World,
    // Also with a physics body.
    T_WorldDyn,
    T_Inventory,
  };

  // The info rows of the script record.
  static constexpr size_t MAX_UI_ROWS = 6;
  // The spell slot of an item in none.
  static constexpr uint8_t NSLOT = 255;

  Item(World& owner, size_t instance, Type type);
  // An item as a save stored it.
  Item(World& owner, Serialize& fin, Type type);
  // Shares the script record and takes the view and body; the new stack starts empty.
  Item(Item&& other);
  ~Item() override;

  // The whole record: symbol, script fields, then amount, position, equipped count, slot and
  // local matrix.
  void save(Serialize& fout) const override;

  bool isDynamic() const override { return physicsOn; }
  void moveEvent() override;
  // The item left the world.
  virtual void clearView();
  virtual bool isTorchBurn() const { return false; }

  void setObjMatrix(const Vantor::Matrix4x4& m);
  void setPosition(float x, float y, float z);
  // Items keep the orientation they were made with.
  void setDirection(float x, float y, float z);
  // A body from the view's bounds when the view has submeshes.
  void setPhysicsEnable(World& w);
  void setPhysicsEnable(const MeshObjects::Mesh& view);
  void setPhysicsEnable(const ProtoMesh* mesh);
  // A simulated box of those bounds on the level's physics.
  void setPhysicsEnable(DynamicWorld& physic, const Bounds& b, skarda::MaterialGroup group);
  // Drops the physics body: the item rests where it is and joins the index of the world.
  void setPhysicsDisable();
  bool isPhysicsEnabled() const { return physicsOn; }
  const DynamicWorld::Item& physicsBody() const { return physic; }
  const MeshObjects::Mesh& view() const { return visual; }

  // The model box, null without a model prototype.
  const Vantor::Vec3* bBox() const;
  Vantor::Vec3 midPosition() const;
  // Developer overlay: the model box and its middle; the ray from a character's head, green when
  // it sees the item.
  void drawVobBox(DbgPainter& p) const;
  void drawVobRay(DbgPainter& p, const Npc& npc) const;
  Vantor::Vec3 displayPosition() const;

  std::string_view displayName() const;
  std::string_view description() const;
  uint32_t mainFlag() const;
  uint32_t itemFlag() const;
  uint32_t itemFlags() const { return itemFlag(); }
  // The item class: the script instance symbol.
  size_t clsId() const { return instance; }
  bool isGold() const;
  bool isMulti() const;
  bool isMission() const;
  bool isRing() const;
  bool is2H() const;
  bool isCrossbow() const;
  bool isArmor() const;
  bool isSpellOrRune() const;
  // A rune category item that stacks: a scroll used up by casting.
  bool isSpell() const;
  bool isRune() const;
  bool isSpellShoot() const;
  int32_t spellId() const;
  int32_t swordLength() const;
  int32_t cost() const;
  int32_t sellCost() const;
  std::string_view uiText(size_t i) const;
  int32_t uiValue(size_t i) const;
  skarda::IItem& handle() const { return *hitem; }
  const std::shared_ptr<skarda::IItem>& handlePtr() const { return hitem; }

  size_t count() const { return amount; }
  void setCount(size_t n) { amount = n; }
  uint8_t equipCount() const { return equipped; }
  bool isEquipped() const { return equipped != 0; }
  uint8_t slot() const { return itSlot; }
  void setSlot(uint8_t s) { itSlot = s; }
  // One piece more or less equipped; never below none. The new count.
  uint8_t setAsEquipped(bool on);

  bool checkCond(const Npc& other) const;
  // The first unmet attribute minimum in atr and nv.
  bool checkCondUse(const Npc& other, int32_t& atr, int32_t& nv) const;
  bool checkCondRune(const Npc& other, int32_t& cPl, int32_t& cIt) const;

  // The script record; its user pointer leads back to this item.
  std::shared_ptr<skarda::IItem> hitem;
  const Type type;

 protected:
  void updateMatrix();

  size_t instance = size_t(-1);
  size_t amount    = 1;
  uint8_t equipped = 0;
  uint8_t itSlot   = NSLOT;
  MeshObjects::Mesh visual;
  bool physicsOn = false;
  DynamicWorld::Item physic;

 private:
  void makeView();
};

// A burning torch lying in the world: the torch model with its light and flame beside the item.
class ItemTorchBurning : public Item {
 public:
  ItemTorchBurning(World& owner, size_t instance, Type type);

  void moveEvent() override;
  void clearView() override;
  bool isTorchBurn() const override { return true; }

 private:
  std::shared_ptr<skarda::IItem> viewRecord;
  MeshObjects::Mesh torchView;
};
