#include "inventory.h"

#include "game/serialize.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"

#include <utility>

namespace {
// The save versions up to this one have no shield slot in the record.
constexpr uint16_t lastWithoutShield = 45;
}  // namespace

Inventory::Inventory() = default;

Inventory::Inventory(Inventory&& other) noexcept {
  *this = std::move(other);
}

Inventory& Inventory::operator=(Inventory&& other) noexcept {
  if (this == &other) return *this;
  items     = std::move(other.items);
  mdlSlots  = std::move(other.mdlSlots);
  ammotSlot = std::move(other.ammotSlot);
  stateSlot = std::move(other.stateSlot);
  armor     = std::exchange(other.armor, nullptr);
  belt      = std::exchange(other.belt, nullptr);
  amulet    = std::exchange(other.amulet, nullptr);
  ringL     = std::exchange(other.ringL, nullptr);
  ringR     = std::exchange(other.ringR, nullptr);
  melee     = std::exchange(other.melee, nullptr);
  range     = std::exchange(other.range, nullptr);
  shield    = std::exchange(other.shield, nullptr);
  for (size_t i = 0; i < 8; ++i) numslot[i] = std::exchange(other.numslot[i], nullptr);
  active    = std::exchange(other.active, slotNone);
  curItem   = std::exchange(other.curItem, 0);
  stateItem = std::exchange(other.stateItem, 0);
  other.items.clear();
  other.mdlSlots.clear();
  other.ammotSlot = {};
  other.stateSlot = {};
  return *this;
}

Inventory::~Inventory() = default;

Item* Inventory::addItem(std::unique_ptr<Item>&& it) {
  items.push_back(std::move(it));
  return items.back().get();
}

void Inventory::autoEquipWeapons(Npc&) {}

void Inventory::updateView(Npc&) {}

uint32_t Inventory::indexOf(const Item* it) const {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].get() == it) return uint32_t(i);
  return uint32_t(-1);
}

Item* Inventory::readItem(Serialize& fin) const {
  uint32_t id = 0;
  fin.read(id);
  return id < items.size() ? items[id].get() : nullptr;
}

void Inventory::clear() {
  *this = Inventory();
}

void Inventory::save(Serialize& fout) const {
  fout.write(uint32_t(items.size()));
  for (auto& it : items) it->save(fout);
  fout.write(uint32_t(mdlSlots.size()));
  for (auto& s : mdlSlots) fout.write(s.slot, indexOf(s.item));
  fout.write(ammotSlot.slot, indexOf(ammotSlot.item));
  fout.write(stateSlot.slot, indexOf(stateSlot.item));
  for (const Item* it : {armor, belt, amulet, ringL, ringR, melee, range, shield}) fout.write(indexOf(it));
  for (const Item* it : numslot) fout.write(indexOf(it));
  fout.write(active, curItem, stateItem);
}

void Inventory::load(Serialize& fin, Npc& owner) {
  clear();
  uint32_t n = 0;
  fin.read(n);
  // Every item record holds at least its instance symbol.
  fin.checkLeft(uint64_t(n) * sizeof(uint32_t));
  items.reserve(n);
  for (uint32_t i = 0; i < n; ++i) items.push_back(std::make_unique<Item>(owner.world(), fin, Item::T_Inventory));

  uint32_t m = 0;
  fin.read(m);
  // A slot is at least its name's length and its index.
  fin.checkLeft(uint64_t(m) * 2 * sizeof(uint32_t));
  for (uint32_t i = 0; i < m; ++i) {
    MdlSlot s;
    fin.read(s.slot);
    s.item = readItem(fin);
    if (s.item != nullptr) mdlSlots.push_back(std::move(s));
  }
  fin.read(ammotSlot.slot);
  ammotSlot.item = readItem(fin);
  fin.read(stateSlot.slot);
  stateSlot.item = readItem(fin);

  for (Item** slot : {&armor, &belt, &amulet, &ringL, &ringR, &melee, &range}) *slot = readItem(fin);
  if (fin.version() > lastWithoutShield) shield = readItem(fin);
  for (Item*& it : numslot) it = readItem(fin);

  uint8_t act = slotNone;
  fin.read(act, curItem, stateItem);
  active = act >= 1 && act <= 10 ? act : slotNone;
  updateView(owner);
}
