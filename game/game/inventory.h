#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Item;
class Npc;
class Serialize;

// The items of one character or container, with the equipment slots that refer into the list.
// This form keeps the list and its save record; equipping, trading and the views come with the
// inventory code.
class Inventory {
 public:
  Inventory();
  Inventory(Inventory&& other) noexcept;
  Inventory& operator=(Inventory&& other) noexcept;
  Inventory(const Inventory&)            = delete;
  Inventory& operator=(const Inventory&) = delete;
  ~Inventory();

  bool isEmpty() const { return items.empty(); }
  size_t size() const { return items.size(); }
  const Item& at(size_t i) const { return *items[i]; }
  // Takes the item into the list.
  Item* addItem(std::unique_ptr<Item>&& it);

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

 private:
  uint32_t indexOf(const Item* it) const;
  Item* readItem(Serialize& fin) const;
  void clear();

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
