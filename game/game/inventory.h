#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Item;
class Npc;
class Serialize;

// The items of one character or container, with the equipment slots that refer into the list.
// This form keeps the list, its save record and what the script's questions and the searches
// read; trading, use and equipping rules come with the item layer.
class Inventory {
 public:
  enum IteratorType : uint8_t {
    T_Inventory,
    T_Trade,
    T_Ransack,
  };

  // Walks the items visible for one kind of look: plundering shows neither what is worn nor
  // what is held drawn.
  class Iterator {
   public:
    bool isValid() const { return at < owner->items.size(); }
    Item& operator*() const { return *owner->items[at]; }
    Item* operator->() const { return owner->items[at].get(); }
    Iterator& operator++();

   private:
    friend class Inventory;
    Iterator(const Inventory& inv, IteratorType t);
    void skip();
    const Inventory* owner;
    IteratorType type;
    size_t at = 0;
  };

  Inventory();
  Inventory(Inventory&& other) noexcept;
  Inventory& operator=(Inventory&& other) noexcept;
  Inventory(const Inventory&)            = delete;
  Inventory& operator=(const Inventory&) = delete;
  ~Inventory();

  bool isEmpty() const { return items.empty(); }
  size_t size() const { return items.size(); }
  const Item& at(size_t i) const { return *items[i]; }
  // Takes the item into the list; a new stack goes last.
  Item* addItem(std::unique_ptr<Item>&& it);
  auto begin() const { return items.begin(); }
  auto end() const { return items.end(); }
  // Every item, and the slots with them.
  void clear();
  // The stack of that script class, or null.
  Item* findByClass(size_t cls) const;
  size_t itemCount(size_t cls) const;
  // Up to count items of that class; a stack that runs out leaves every slot it was in.
  void delItem(size_t cls, size_t count);
  // Everything but what is worn, held or needed for a mission.
  void clearUnkept();
  // The n-th stack (from 1, inventory order) whose main_flag shares a bit with the mask.
  Item* findByFlags(uint32_t mask, size_t n) const;
  bool hasSpell(int32_t spell) const;
  // Some stack names a munition class that is carried as well.
  bool hasRangedWeaponWithAmmo() const;
  Iterator iterator(IteratorType t) const { return Iterator(*this, t); }

  // Equips the best melee and ranged weapon. Nothing here chooses weapons yet, so a character
  // keeps what it holds; with an empty inventory that is the whole answer.
  void autoEquipWeapons(Npc& owner);
  // Refreshes the items shown on the owner's model. Nothing is shown until the body code lands.
  void updateView(Npc& owner);

  void save(Serialize& fout) const;
  // Replaces the whole list by the record. Indices outside the list read as none.
  void load(Serialize& fin, Npc& owner);

  // A named place on the model showing an item of the list.
  struct MdlSlot {
    std::string slot;
    Item* item = nullptr;
  };

  static constexpr uint8_t slotNone = 255;

  // The equipped pieces the character's model shows.
  Item* currentArmor() const { return armor; }
  Item* currentMeleeWeapon() const { return melee; }
  Item* currentRangedWeapon() const { return range; }
  // The weapon of the active slot: 1 melee, 2 ranged, 3..10 a numbered (spell) slot.
  Item* activeWeapon() const;
  bool isEquipped(const Item* it) const;
  // Plain slot setters until equipping rules land. An item made active that sits in no weapon
  // slot takes the first free numbered slot.
  void setArmor(Item* it) { armor = it; }
  void setMelee(Item* it) { melee = it; }
  void setRanged(Item* it) { range = it; }
  void setActive(Item* it);

 private:
  uint32_t indexOf(const Item* it) const;
  Item* readItem(Serialize& fin) const;
  // Forgets every reference to the item; it stays in the list.
  void dropSlots(const Item* it);

  std::vector<std::unique_ptr<Item>> items;
  std::vector<MdlSlot> mdlSlots;
  MdlSlot ammotSlot;
  MdlSlot stateSlot;
  Item* armor  = nullptr;
  Item* belt   = nullptr;
  Item* amulet = nullptr;
  Item* ringL  = nullptr;
  Item* ringR  = nullptr;
  Item* melee  = nullptr;
  Item* range  = nullptr;
  Item* shield = nullptr;
  Item* numslot[8] = {};
  // 1 melee, 2 ranged, 3..10 a numbered slot, slotNone none.
  uint8_t active    = slotNone;
  int32_t curItem   = 0;
  int32_t stateItem = 0;
};
