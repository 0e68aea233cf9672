#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class Item;

// What a character or a container carries: item stacks in the order they came, the three
// equipment slots and the item held drawn. The least that the script's questions and the
// searches read; trade, use and equipping rules come with the item layer.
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
  ~Inventory();
  Inventory(const Inventory&)            = delete;
  Inventory& operator=(const Inventory&) = delete;

  // The stacks in the order they came; a new stack goes last.
  auto begin() const { return items.begin(); }
  auto end() const { return items.end(); }
  bool empty() const { return items.empty(); }
  void push_back(std::shared_ptr<Item> it) { items.push_back(std::move(it)); }
  // Every stack, and the slots with them.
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
  size_t stackCount() const { return items.size(); }

  Item* activeWeapon() const { return active; }
  Item* currentArmor() const { return armor; }
  Item* currentMeleeWeapon() const { return melee; }
  Item* currentRangedWeapon() const { return ranged; }
  bool isEquipped(const Item* it) const { return it != nullptr && (it == armor || it == melee || it == ranged); }

  // The slots; each names a stack of items.
  Item* armor  = nullptr;
  Item* melee  = nullptr;
  Item* ranged = nullptr;
  Item* active = nullptr;

 private:
  std::vector<std::shared_ptr<Item>> items;
};
