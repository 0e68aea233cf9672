#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class GameScript;
class Interactive;
class Item;
class Npc;
class Serialize;
class World;

// The items of one character or container, one object per item class, with the equipment slots
// that refer into the list. Every slot only ever points at an item of this list: an item that
// leaves the list leaves every slot first.
class Inventory {
 public:
  enum IteratorType : uint8_t {
    T_Inventory,
    T_Trade,
    T_Ransack,
  };

  // Walks the rows of one kind of look in display order. A worn stack of several pieces that do
  // not stack as one shows as two rows: the worn pieces, then the rest.
  class Iterator {
   public:
    bool isValid() const { return at < owner->items.size(); }
    Item& operator*() const { return *owner->items[at]; }
    Item* operator->() const { return owner->items[at].get(); }
    Iterator& operator++();
    // False for the second row of a split stack.
    bool isEquipped() const;
    // The item's slot number; 0xFFFFFFFF for a second row.
    uint32_t slot() const;
    size_t count() const;

   private:
    friend class Inventory;
    Iterator(const Inventory& inv, IteratorType t);
    void skip();
    bool hidden(const Item& it) const;
    bool split(const Item& it) const;
    const Inventory* owner;
    IteratorType type;
    size_t at    = 0;
    uint8_t subId = 0;
  };

  Inventory();
  Inventory(Inventory&& other) noexcept;
  Inventory& operator=(Inventory&& other) noexcept;
  Inventory(const Inventory&)            = delete;
  Inventory& operator=(const Inventory&) = delete;
  ~Inventory();

  // No items and no active slot.
  bool isEmpty() const { return items.empty() && active == slotNone; }
  size_t size() const { return items.size(); }
  const Item& at(size_t i) const { return *items[i]; }
  auto begin() const { return items.begin(); }
  auto end() const { return items.end(); }

  // Adds to the stack of that class or starts one; null for count 0 or when the script fails.
  Item* addItem(size_t itemCls, size_t count, World& world);
  Item* addItem(std::string_view name, size_t count, World& world);
  // Takes an item object. A class already held absorbs its count (the object stays with the
  // caller); else the object joins the list.
  Item* addItem(std::unique_ptr<Item>&& it);
  // Fewer pieces; at none the item is unequipped and destroyed.
  void delItem(Item* it, size_t count, Npc& owner);
  void delItem(size_t itemCls, size_t count, Npc& owner);
  // The same for an inventory without a wearer (a container): nothing to unequip at.
  void delItem(size_t itemCls, size_t count);
  Item* getItem(size_t itemCls) const { return findByClass(itemCls); }
  Item* findByClass(size_t itemCls) const;
  size_t itemCount(size_t itemCls) const;
  int32_t priceOf(size_t itemCls) const;
  int32_t sellPriceOf(size_t itemCls) const;
  size_t goldCount() const;
  // The n-th stack (from 1, list order) whose main_flag shares a bit with the mask.
  Item* findByFlags(uint32_t mask, size_t n) const;
  bool hasSpell(int32_t spell) const;
  bool hasMissionItems() const;
  // Some stack names a munition class that is carried as well.
  bool hasRangedWeaponWithAmmo() const;
  bool hasStateItem() const;
  uint32_t indexOf(const Item* it) const;

  bool use(size_t itemCls, Npc& owner, uint8_t slotHint, bool force);
  bool equip(size_t itemCls, Npc& owner, bool force);
  bool equipArmor(int32_t itemCls, Npc& owner);
  void unequip(Item* it, Npc& owner);
  bool unequip(size_t itemCls, Npc& owner);
  void unequipWeapons(GameScript& vm, Npc& owner);
  void unequipArmor(GameScript& vm, Npc& owner);
  // The one place where equipment changes.
  bool setSlot(Item*& slot, Item* next, Npc& owner, bool force);
  bool equipNumSlot(Item* next, uint8_t slotHint, Npc& owner, bool force);

  Item* bestItem(Npc& owner, uint32_t flags);
  Item* bestArmor(Npc& owner);
  Item* bestMeleeWeapon(Npc& owner);
  Item* bestRangedWeapon(Npc& owner);
  void equipBestArmor(Npc& owner);
  void equipBestMeleeWeapon(Npc& owner);
  void equipBestRangedWeapon(Npc& owner);
  // The best melee and ranged weapon; a monster keeps what it has.
  void autoEquipWeapons(Npc& owner);
  void invalidateCond(Npc& owner);
  void invalidateCond(Item*& slot, Npc& owner);
  static void applyArmor(Item& it, Npc& owner, int32_t sign);

  // The weapon of the active slot: 1 melee, 2 ranged, 3..10 a numbered (spell) slot.
  Item* activeWeapon() const;
  void switchActiveWeapon(Npc& owner, uint8_t slot);
  void switchActiveWeaponFist();
  void switchActiveSpell(int32_t spell, Npc& owner);
  // 3..10 while a numbered slot is active, else -1.
  int32_t currentSpellSlot() const;
  uint8_t activeSlot() const { return active; }

  void putAmmunition(Npc& owner, size_t cls, std::string_view slot);
  bool putState(Npc& owner, size_t cls, int state);
  void putToSlot(Npc& owner, size_t cls, std::string_view slot);
  void putCurrentToSlot(Npc& owner, std::string_view slot);
  // An empty name clears every model slot and the state slot.
  bool clearSlot(Npc& owner, std::string_view slot, bool remove);
  void setCurrentItem(size_t cls) { curItem = int32_t(cls); }
  void setStateItem(size_t cls) { stateItem = int32_t(cls); }
  int32_t currentItem() const { return curItem; }
  int32_t stateItemClass() const { return stateItem; }
  // The item of the character's last model slot goes to the usable object's "ZS_SLOT".
  static void moveItem(Npc& owner, Inventory& to, Interactive& mob);

  // Moves count pieces of a class; fromNpc is the giver an equipped item is taken off.
  static void transfer(Inventory& to, Inventory& from, Npc* fromNpc, size_t itemCls, size_t count, World& world);
  // Keeps what is worn and, unless includeMissionItems, the mission items.
  void clear(GameScript& vm, Npc& owner, bool includeMissionItems = false);
  // A container keeps only its mission items, unless includeMissionItems.
  void clear(GameScript& vm, Interactive& owner, bool includeMissionItems = false);
  // Every item, and the slots with them.
  void clear();
  // Everything but what is worn, held or needed for a mission.
  void clearUnkept();

  void updateArmorView(Npc& owner);
  void updateSwordView(Npc& owner);
  void updateBowView(Npc& owner);
  void updateShieldView(Npc& owner);
  void updateRuneView(Npc& owner);
  // Refreshes every item shown on the owner's model.
  void updateView(Npc& owner);

  Iterator iterator(IteratorType t) const;

  void save(Serialize& fout) const;
  // Replaces the whole list by the record. Indices outside the list read as none.
  void load(Serialize& fin, Npc& owner);
  void load(Serialize& fin, Interactive& owner, World& world);

  // A named place on the model showing an item of the list.
  struct MdlSlot {
    std::string slot;
    Item* item = nullptr;
  };
  const std::vector<MdlSlot>& modelSlots() const { return mdlSlots; }
  const MdlSlot& ammunitionSlot() const { return ammotSlot; }
  const MdlSlot& stateItemSlot() const { return stateSlot; }

  static constexpr uint8_t slotNone = 255;

  Item* currentArmor() const { return armor; }
  Item* currentMeleeWeapon() const { return melee; }
  Item* currentRangedWeapon() const { return range; }
  Item* currentShield() const { return shield; }
  Item* currentBelt() const { return belt; }
  Item* currentAmulet() const { return amulet; }
  Item* currentRingLeft() const { return ringL; }
  Item* currentRingRight() const { return ringR; }
  Item* numberedSlot(size_t i) const { return i < 8 ? numslot[i] : nullptr; }
  // Some equipment slot holds the item.
  bool isEquipped(const Item* it) const;
  // Plain slot setters for callers that place gear without its rules (tests of the model code).
  // An item made active that sits in no weapon slot takes the first free numbered slot.
  void setArmor(Item* it) { armor = it; }
  void setMelee(Item* it) { melee = it; }
  void setRanged(Item* it) { range = it; }
  void setActive(Item* it);

 private:
  Item* readItem(Serialize& fin) const;
  void loadItems(Serialize& fin, World& world);
  // Forgets every reference to the item; it stays in the list.
  void dropSlots(const Item* it);
  // Removes the item from the list, destroying it, after every slot has let go of it.
  void destroy(Item* it);
  Item** activePtr();
  uint8_t slotNumber(Item* const* slot) const;
  void applyWeaponStats(Npc& owner, Item& weapon, int32_t sign);
  void sortItems() const;
  static bool less(const Item& l, const Item& r);

  mutable std::vector<std::unique_ptr<Item>> items;
  mutable bool sorted = false;
  Item* armor  = nullptr;
  Item* belt   = nullptr;
  Item* amulet = nullptr;
  Item* ringL  = nullptr;
  Item* ringR  = nullptr;
  // 1 melee, 2 ranged, 3..10 a numbered slot, slotNone none.
  uint8_t active = slotNone;
  Item* melee  = nullptr;
  Item* range  = nullptr;
  Item* shield = nullptr;
  Item* numslot[8] = {};
  std::vector<MdlSlot> mdlSlots;
  MdlSlot ammotSlot;
  MdlSlot stateSlot;
  int32_t curItem   = 0;
  int32_t stateItem = 0;
};
