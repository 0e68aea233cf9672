/*
 * Tests the rules of a character's inventory: one stack per item class, equipment slots and their
 * conditions, display order, transfer, clearing and saving. Items enter through give(), and use()
 * then picks a slot by the kind of item, calling the script when a condition fails. Several slots
 * can refer to the same held item, so whatever removes an item must also empty the slots that
 * point at it. Slot numbers 1 and 2 are the melee and ranged weapon, and the numbered slots begin
 * at 3, so number 5 is index 2.
 */
#include "itemfixture.h"

#include "game/inventory.h"
#include "game/itmflags.h"
#include "morrak.h"
#include "game/serialize.h"

#include <game_kit/logcapture.h>
#include <game_kit/saves/archives.h>

#include <Vantor/io/memreader.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class InventoryRules : public ItemWorld {
 protected:
  // Returns the stack that now holds the item, which may be one that was there before, or null
  // when nothing was added.
  Item* give(Npc& n, const char* item, size_t count = 1) { return n.invent.addItem(cls(item), count, *w); }
};

TEST_F(InventoryRules, OneObjectPerClass) {
  Inventory& inv = a->invent;
  Item* first    = give(*a, "ITRW_ARROW", 3);
  // The same pointer comes back, so the 4 arrows joined the 3 already held and no second object
  // was made.
  EXPECT_EQ(give(*a, "ITRW_ARROW", 4), first);
  EXPECT_EQ(first->count(), 7u);
  EXPECT_EQ(inv.size(), 1u);
  EXPECT_EQ(give(*a, "ITRW_ARROW", 0), nullptr);
  EXPECT_EQ(inv.addItem("NO_SUCH_ITEM", 1, *w), nullptr);
  EXPECT_EQ(inv.size(), 1u);

  auto loose                 = std::make_unique<Item>(*w, cls("ITRW_ARROW"), Item::T_World);
  // The owner set on the loose item passes to the stack it is merged into, as the checks below
  // show.
  loose->handle().owner      = 5;
  loose->handle().owner_guild = 6;
  loose->setCount(2);
  Item* raw = loose.get();
  EXPECT_EQ(inv.addItem(std::move(loose)), first) << "merged into the held stack";
  EXPECT_EQ(first->count(), 9u);
  EXPECT_EQ(first->handle().owner, 5);
  EXPECT_EQ(first->handle().owner_guild, 6);
  EXPECT_TRUE(raw->view().isEmpty()) << "left the world";

  // 16 below the 32-bit limit, so adding 100 would wrap round to 84.
  first->setCount(0xFFFFFFF0u);
  give(*a, "ITRW_ARROW", 100);
  EXPECT_EQ(first->count(), 0xFFFFFFFFu) << "saturates";
}

TEST_F(InventoryRules, ScriptFailureWhileInitialisingAddsNothing) {
  game_kit::LogCapture log;
  // NPC_B is a character and not an item, so its initialisation as an item fails. The failure is
  // logged and no half-made item stays behind.
  EXPECT_EQ(a->invent.addItem(cls("NPC_B"), 1, *w), nullptr);
  EXPECT_TRUE(logged(log, "[invalid call in VM, while initializing item: " + std::to_string(cls("NPC_B")) + "]"));
  EXPECT_EQ(a->invent.size(), 0u);
}

TEST_F(InventoryRules, UseOrderByItemKind) {
  struct Case {
    const char* item;
    // A pointer to the getter lets one loop check a different slot for each item.
    Item* (Inventory::*slot)() const;
  };
  const Case cases[] = {
      {"ITSH_ONE", &Inventory::currentShield},     {"ITMW_SWORD", &Inventory::currentMeleeWeapon},
      {"ITRW_BOW", &Inventory::currentRangedWeapon}, {"ITAR_LEATHER", &Inventory::currentArmor},
      {"ITBE_ONE", &Inventory::currentBelt},       {"ITAM_ONE", &Inventory::currentAmulet},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    give(*a, c.item);
    // The counter keeps growing over the cases, so each one compares with the value it found.
    const int before = runs("ON_EQUIP");
    ASSERT_TRUE(a->invent.use(cls(c.item), *a, Inventory::slotNone, false));
    Item* in = (a->invent.*c.slot)();
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->clsId(), cls(c.item));
    EXPECT_EQ(in->equipCount(), 1);
    EXPECT_EQ(runs("ON_EQUIP"), before + 1);
  }
  // These are the numbers that switchActiveWeapon takes.
  EXPECT_EQ(a->invent.currentMeleeWeapon()->slot(), 1);
  EXPECT_EQ(a->invent.currentRangedWeapon()->slot(), 2);
  EXPECT_EQ(a->protection(PROT_EDGE), 10) << "the armour's protection";
  const int off = runs("ON_UNEQUIP");
  // Taking the armour off has to give back the protection that putting it on added, otherwise it
  // would pile up with each change.
  a->invent.unequip(cls("ITAR_LEATHER"), *a);
  EXPECT_EQ(a->protection(PROT_EDGE), 0);
  EXPECT_EQ(runs("ON_UNEQUIP"), off + 1);
  EXPECT_EQ(a->invent.currentArmor(), nullptr);
}

TEST_F(InventoryRules, RingsLeftThenRightThenRefused) {
  for (const char* r : {"ITRI_ONE", "ITRI_TWO", "ITRI_THREE"}) give(*a, r);
  EXPECT_TRUE(a->invent.use(cls("ITRI_ONE"), *a, Inventory::slotNone, false));
  EXPECT_TRUE(a->invent.use(cls("ITRI_TWO"), *a, Inventory::slotNone, false));
  // With both hands taken the third ring is refused; it does not push out one that is worn.
  EXPECT_FALSE(a->invent.use(cls("ITRI_THREE"), *a, Inventory::slotNone, false));
  EXPECT_EQ(a->invent.currentRingLeft()->clsId(), cls("ITRI_ONE"));
  EXPECT_EQ(a->invent.currentRingRight()->clsId(), cls("ITRI_TWO"));
  EXPECT_FALSE(a->invent.findByClass(cls("ITRI_THREE"))->isEquipped());
}

TEST_F(InventoryRules, RuneSlotHints) {
  Item* rune = give(*a, "ITRU_FIRE");
  // The rune asks for circle 2, so without this talent the calls below would be refused.
  a->setTalentSkill(TALENT_MAGE, 2);
  EXPECT_TRUE(a->invent.use(cls("ITRU_FIRE"), *a, 5, false));
  // Hint 5 is index 2, because the numbered slots start at 3. Hint 7 below is index 4 in the same
  // way.
  EXPECT_EQ(a->invent.numberedSlot(2), rune);
  EXPECT_EQ(rune->slot(), 5);
  EXPECT_FALSE(a->invent.use(cls("ITRU_FIRE"), *a, 5, false)) << "the same hint again";
  EXPECT_TRUE(a->invent.use(cls("ITRU_FIRE"), *a, 7, false)) << "another hint moves it";
  EXPECT_EQ(a->invent.numberedSlot(2), nullptr);
  EXPECT_EQ(a->invent.numberedSlot(4), rune);
  // The move empties the old slot first, so the rune does not count as equipped twice.
  EXPECT_EQ(rune->equipCount(), 1);
  // A hint outside the numbered slots is the first free one, never an index past the slots.
  Item* scroll = give(*a, "ITSC_LIGHT");
  EXPECT_TRUE(a->invent.equipNumSlot(scroll, 42, *a, false));
  EXPECT_EQ(a->invent.numberedSlot(0), scroll);
}

TEST_F(InventoryRules, RefusedEquipmentReportsThroughTheScript) {
  give(*a, "ITMW_HEAVY");
  // The script is told which attribute is too low and what value is needed, here strength and 50.
  EXPECT_FALSE(a->invent.use(cls("ITMW_HEAVY"), *a, Inventory::slotNone, false));
  EXPECT_EQ(runs("G_CANNOTUSE"), 1);
  EXPECT_EQ(intVar("CANNOT_A"), ATR_STRENGTH);
  EXPECT_EQ(intVar("CANNOT_B"), 50);
  EXPECT_EQ(a->invent.currentMeleeWeapon(), nullptr);

  give(*a, "ITRU_FIRE");
  // No mage talent has been set in this test, so the rune's circle is out of reach.
  EXPECT_FALSE(a->invent.use(cls("ITRU_FIRE"), *a, 3, false));
  EXPECT_EQ(runs("G_CANNOTCAST"), 1);
  EXPECT_EQ(intVar("CANNOT_B"), 2) << "the item's circle";
  EXPECT_TRUE(a->invent.use(cls("ITMW_HEAVY"), *a, Inventory::slotNone, true)) << "force skips the conditions";
}

TEST_F(InventoryRules, TorchIsAStateItem) {
  give(*a, "ITLSTORCH", 2);
  // Set directly on the character, with no weapon in the inventory, to show that the state alone
  // blocks the torch.
  a->weaponSt = WeaponState::W1H;
  EXPECT_FALSE(a->invent.use(cls("ITLSTORCH"), *a, Inventory::slotNone, false)) << "weapon drawn";
  EXPECT_FALSE(a->isUsingTorch());
  a->weaponSt = WeaponState::NoWeapon;
  a->invent.use(cls("ITLSTORCH"), *a, Inventory::slotNone, false);
  EXPECT_TRUE(a->isUsingTorch());
}

TEST_F(InventoryRules, WeaponStatsFollowTheActiveSlot) {
  give(*a, "ITMW_SWORD");
  a->invent.use(cls("ITMW_SWORD"), *a, Inventory::slotNone, false);
  // The character has damage values of its own, so the weapon's share is measured against them.
  const int32_t base1 = a->hnpc->damage[1], base2 = a->hnpc->damage[2];
  a->invent.switchActiveWeapon(*a, 1);
  // Damage type bit 1 is set: the total 20 goes there; the own value 10 of index 2 goes to 2.
  EXPECT_EQ(a->hnpc->damage[1], base1 + 20);
  EXPECT_EQ(a->hnpc->damage[2], base2 + 10);
  EXPECT_EQ(a->invent.activeWeapon(), a->invent.currentMeleeWeapon());
  // Slot 11 holds nothing, so no weapon is active and the sword's damage has to be taken off again
  // in full.
  a->invent.switchActiveWeapon(*a, 11);
  EXPECT_EQ(a->invent.activeWeapon(), nullptr);
  EXPECT_EQ(a->hnpc->damage[1], base1);
  EXPECT_EQ(a->hnpc->damage[2], base2);
  // Works as a switch: the first call selects slot 1, the second goes back to no slot.
  a->invent.switchActiveWeaponFist();
  EXPECT_EQ(a->invent.activeSlot(), 1);
  a->invent.switchActiveWeaponFist();
  EXPECT_EQ(a->invent.activeSlot(), Inventory::slotNone);
}

TEST_F(InventoryRules, SpellsGoIntoTheirSlot) {
  give(*a, "ITSC_LIGHT");
  EXPECT_EQ(a->invent.currentSpellSlot(), -1);
  // The scroll was not equipped beforehand, so choosing its spell also has to find it a slot. Slot
  // 3 is the first numbered one, index 0.
  a->invent.switchActiveSpell(0, *a);
  EXPECT_EQ(a->invent.currentSpellSlot(), 3) << "put into the first numbered slot with force";
  EXPECT_EQ(a->invent.numberedSlot(0)->clsId(), cls("ITSC_LIGHT"));
}

TEST_F(InventoryRules, BestItemNeedsConditionsAndAmmunition) {
  give(*a, "ITMW_SWORD");
  give(*a, "ITMW_2H");
  give(*a, "ITMW_AXE");
  give(*a, "ITMW_HEAVY");
  EXPECT_EQ(a->invent.bestMeleeWeapon(*a)->clsId(), cls("ITMW_2H")) << "damage 40 both, the higher value";
  // The heavy sword asks for 50 strength, so it was passed over above and becomes the best choice
  // now.
  a->hnpc->attribute[ATR_STRENGTH] = 60;
  EXPECT_EQ(a->invent.bestMeleeWeapon(*a)->clsId(), cls("ITMW_HEAVY"));

  give(*a, "ITRW_BOW");
  give(*a, "ITRW_LONGBOW");
  EXPECT_EQ(a->invent.bestRangedWeapon(*a), nullptr) << "no arrows for either";
  // Ammunition is matched to each weapon, so these arrows make the bow usable and leave the long
  // bow out.
  give(*a, "ITRW_ARROW", 10);
  EXPECT_EQ(a->invent.bestRangedWeapon(*a)->clsId(), cls("ITRW_BOW")) << "the long bow still lacks its arrows";
  a->invent.autoEquipWeapons(*a);
  EXPECT_EQ(a->invent.currentRangedWeapon()->clsId(), cls("ITRW_BOW"));
}

TEST_F(InventoryRules, SplitRowsAndHiddenItems) {
  Item* sword = give(*a, "ITMW_SWORD", 3);
  give(*a, "ITMI_GOLD", 50);
  a->invent.use(cls("ITMW_SWORD"), *a, Inventory::slotNone, false);
  // A copy of what the iterator reports for one row, so rows can be compared after the iteration.
  struct Row {
    size_t cls;
    size_t count;
    bool equipped;
    uint32_t slot;
  };
  auto rows = [&](Inventory::IteratorType t) {
    std::vector<Row> r;
    for (auto i = a->invent.iterator(t); i.isValid(); ++i) r.push_back({i->clsId(), i.count(), i.isEquipped(), i.slot()});
    return r;
  };
  auto all = rows(Inventory::T_Inventory);
  // Two kinds of item but three rows: the stack of 3 swords is shown as 1 worn and 2 spare, and
  // the gold is the third.
  ASSERT_EQ(all.size(), 3u);
  // The test does not depend on whether gold or swords come first, only on the spare row following
  // the worn one.
  size_t at = all[0].cls == cls("ITMW_SWORD") ? 0 : 1;
  EXPECT_EQ(all[at].count, 1u);
  EXPECT_TRUE(all[at].equipped);
  EXPECT_EQ(all[at].slot, 1u);
  EXPECT_EQ(all[at + 1].cls, cls("ITMW_SWORD"));
  EXPECT_EQ(all[at + 1].count, 2u);
  EXPECT_FALSE(all[at + 1].equipped);
  EXPECT_EQ(all[at + 1].slot, 0xFFFFFFFFu);
  // The two spare swords do not show either: a stack with a worn piece is left out as a whole, and
  // so it is when ransacking.
  EXPECT_TRUE(rows(Inventory::T_Trade).empty()) << "worn and gold hidden";
  auto ransack = rows(Inventory::T_Ransack);
  ASSERT_EQ(ransack.size(), 1u);
  EXPECT_EQ(ransack[0].cls, cls("ITMI_GOLD"));
  // The split exists in the rows only; the held stack is still one object.
  EXPECT_EQ(sword->count(), 3u);
}

TEST_F(InventoryRules, DisplayOrderByCategoryThenDamageThenPrice) {
  // The order is shared by the whole program, so it is put back at the end for the tests that run
  // afterwards.
  const auto kept       = Morrak::invCatOrder();
  Morrak::invCatOrder() = {ITM_CAT_NF, ITM_CAT_FOOD, ITM_CAT_ARMOR};
  // Added in an order that differs from the expected one, so the result comes from sorting.
  for (const char* it : {"ITAR_LEATHER", "ITFO_APPLE", "ITMW_SWORD", "ITMW_AXE", "ITMW_2H", "ITMI_GOLD"}) give(*a, it);
  std::vector<size_t> got;
  for (auto i = a->invent.iterator(Inventory::T_Inventory); i.isValid(); ++i) got.push_back(i->clsId());
  // Two-handers first (flags do not count, damage 40), the dearer 2H before the axe, then the
  // sword; food, armour; gold is in no listed category.
  EXPECT_EQ(got, (std::vector<size_t>{cls("ITMW_2H"), cls("ITMW_AXE"), cls("ITMW_SWORD"), cls("ITFO_APPLE"),
                                      cls("ITAR_LEATHER"), cls("ITMI_GOLD")}));
  Morrak::invCatOrder() = kept;
}

TEST_F(InventoryRules, TransferWholeOrSplit) {
  give(*a, "ITRW_ARROW", 5);
  Inventory::transfer(b->invent, a->invent, a, cls("ITRW_ARROW"), 2, *w);
  EXPECT_EQ(a->itemCount(cls("ITRW_ARROW")), 3u);
  EXPECT_EQ(b->itemCount(cls("ITRW_ARROW")), 2u);
  // Asks for 10 where 3 are left: what is there moves, and b's 2 become 5.
  Inventory::transfer(b->invent, a->invent, a, cls("ITRW_ARROW"), 10, *w);
  EXPECT_EQ(a->itemCount(cls("ITRW_ARROW")), 0u);
  EXPECT_EQ(b->itemCount(cls("ITRW_ARROW")), 5u);

  give(*a, "ITMW_SWORD");
  a->invent.use(cls("ITMW_SWORD"), *a, Inventory::slotNone, false);
  a->invent.switchActiveWeapon(*a, 1);
  {
    game_kit::LogCapture log;
    // The item is worn, and without its owner it cannot be taken off, so the call is refused and
    // the sword stays where it is.
    Inventory::transfer(b->invent, a->invent, nullptr, cls("ITMW_SWORD"), 1, *w);
    EXPECT_TRUE(logged(log, "Inventory: invalid transfer call"));
    EXPECT_EQ(a->itemCount(cls("ITMW_SWORD")), 1u);
  }
  // With the owner given, the sword is unequipped on the way out and is also no longer the active
  // weapon.
  Inventory::transfer(b->invent, a->invent, a, cls("ITMW_SWORD"), 1, *w);
  EXPECT_EQ(a->invent.currentMeleeWeapon(), nullptr);
  EXPECT_EQ(a->invent.activeWeapon(), nullptr) << "no slot keeps the item that left";
  Item* moved = b->invent.findByClass(cls("ITMW_SWORD"));
  ASSERT_NE(moved, nullptr);
  EXPECT_FALSE(moved->isEquipped());
}

TEST_F(InventoryRules, ClearKeepsWornAndMissionItems) {
  for (const char* it : {"ITMW_SWORD", "ITFO_APPLE", "ITMI_LETTER"}) give(*a, it);
  a->invent.use(cls("ITMW_SWORD"), *a, Inventory::slotNone, false);
  // The apple goes, the worn sword and the mission letter stay. The flag in the second call gives
  // up the letter as well, but not what is worn.
  a->invent.clear(*gs, *a);
  EXPECT_EQ(a->invent.size(), 2u);
  EXPECT_EQ(a->itemCount(cls("ITFO_APPLE")), 0u);
  a->invent.clear(*gs, *a, true);
  EXPECT_EQ(a->itemCount(cls("ITMI_LETTER")), 0u);
  EXPECT_EQ(a->itemCount(cls("ITMW_SWORD")), 1u);
}

TEST_F(InventoryRules, NoSlotOutlivesItsItem) {
  // Each way an item leaves the list; the slots are read after it was destroyed (ASan would
  // report a stale one).
  give(*a, "ITFO_APPLE", 1);
  // Several kinds of slot are pointed at the same single apple, so removing it has to reach each
  // of them.
  a->invent.setStateItem(cls("ITFO_APPLE"));
  a->invent.putCurrentToSlot(*a, "ZS_LEFTHAND");
  a->invent.putAmmunition(*a, cls("ITFO_APPLE"), "ZS_RIGHTHAND");
  a->invent.putToSlot(*a, cls("ITFO_APPLE"), "ZS_MOUTH");
  ASSERT_NE(a->invent.stateItemSlot().item, nullptr);
  ASSERT_NE(a->invent.ammunitionSlot().item, nullptr);
  // Asks for more than is held, which removes the apple completely.
  a->invent.delItem(cls("ITFO_APPLE"), 5, *a);
  EXPECT_EQ(a->invent.stateItemSlot().item, nullptr);
  EXPECT_EQ(a->invent.ammunitionSlot().item, nullptr);
  EXPECT_TRUE(a->invent.modelSlots().empty());

  give(*a, "ITFO_APPLE", 1);
  a->invent.putAmmunition(*a, cls("ITFO_APPLE"), "ZS_RIGHTHAND");
  a->invent.clear(*gs, *a);
  EXPECT_EQ(a->invent.ammunitionSlot().item, nullptr);

  give(*a, "ITFO_APPLE", 1);
  a->invent.putToSlot(*a, cls("ITFO_APPLE"), "ZS_MOUTH");
  // The item is not destroyed here but belongs to b afterwards, so a's slot must let go of it all
  // the same.
  Inventory::transfer(b->invent, a->invent, a, cls("ITFO_APPLE"), 1, *w);
  EXPECT_TRUE(a->invent.modelSlots().empty());
}

TEST_F(InventoryRules, SlotsClearAndPutBack) {
  give(*a, "ITFO_APPLE", 2);
  // The character holds no potion yet, so one is created for the slot.
  a->invent.putToSlot(*a, cls("ITPO_HEAL"), "ZS_LEFTHAND");
  EXPECT_EQ(a->itemCount(cls("ITPO_HEAL")), 1u) << "made when absent";
  a->invent.putToSlot(*a, cls("ITFO_APPLE"), "ZS_RIGHTHAND");
  EXPECT_EQ(a->invent.modelSlots().size(), 2u);
  // The last argument decides what becomes of the item: true deletes one of the two apples, while
  // false, below, takes the potion off the model and keeps it in the inventory.
  EXPECT_TRUE(a->invent.clearSlot(*a, "ZS_RIGHTHAND", true));
  EXPECT_EQ(a->itemCount(cls("ITFO_APPLE")), 1u) << "one piece deleted";
  EXPECT_TRUE(a->invent.clearSlot(*a, "", false));
  EXPECT_TRUE(a->invent.modelSlots().empty());
  EXPECT_EQ(a->itemCount(cls("ITPO_HEAL")), 1u) << "kept";
  // With no slot filled there is nothing to clear, and the call says so.
  EXPECT_FALSE(a->invent.clearSlot(*a, "", false));

  // Putting the current item into a slot uses up the choice, so it reads 0 afterwards.
  a->invent.setCurrentItem(cls("ITFO_APPLE"));
  a->invent.putCurrentToSlot(*a, "ZS_RIGHTHAND");
  EXPECT_EQ(a->invent.currentItem(), 0);
  ASSERT_EQ(a->invent.modelSlots().size(), 1u);
  EXPECT_EQ(a->invent.modelSlots()[0].slot, "ZS_RIGHTHAND");
}

// Gives the bytes of a complete archive, so two inventories can be compared by their saves.
// Readers have to select the same entry name.
std::vector<uint8_t> saveInventory(World& w, const Inventory& inv) {
  return SavesKit::writeArchive([&](Serialize& s) {
    s.setContext(&w);
    s.setEntry("worlds/", s.worldName(), "/inv");
    inv.save(s);
  });
}

TEST_F(InventoryRules, SaveKeepsSlotsAndTheActiveNumberedSlot) {
  give(*a, "ITSC_LIGHT");
  give(*a, "ITSH_ONE");
  give(*a, "ITFO_APPLE", 4);
  a->invent.use(cls("ITSC_LIGHT"), *a, 10, false);
  a->invent.use(cls("ITSH_ONE"), *a, Inventory::slotNone, false);
  // Makes the scroll's slot the active one, so that the save has to carry the active slot as well
  // as its content.
  a->invent.switchActiveWeapon(*a, 10);
  a->invent.putToSlot(*a, cls("ITFO_APPLE"), "ZS_MOUTH");
  const auto zip = saveInventory(*w, a->invent);

  {
    Vantor::MemReader in(zip);
    Serialize fin(in);
    fin.setContext(w.get());
    ASSERT_TRUE(fin.setEntry("worlds/", fin.worldName(), "/inv"));
    // Loaded into the other character, so nothing that a still holds can make the checks pass.
    b->invent.load(fin, *b);
    EXPECT_EQ(b->invent.size(), 3u);
    EXPECT_EQ(b->invent.currentSpellSlot(), 10);
    EXPECT_EQ(b->invent.activeWeapon()->clsId(), cls("ITSC_LIGHT"));
    EXPECT_EQ(b->invent.currentShield()->clsId(), cls("ITSH_ONE"));
    ASSERT_EQ(b->invent.modelSlots().size(), 1u);
    EXPECT_EQ(b->invent.modelSlots()[0].item->clsId(), cls("ITFO_APPLE"));
    // Saving the loaded copy must give the same bytes, which also covers values that are not
    // checked one by one here.
    EXPECT_EQ(saveInventory(*w, b->invent), zip);
  }
}

TEST_F(InventoryRules, OldSavesHaveNoShieldIndex) {
  // The record as a version 45 save wrote it: no items, no slots, seven equipment indices.
  const auto zip = SavesKit::writeArchive([&](Serialize& s) {
    s.setContext(w.get());
    s.setEntry("worlds/", s.worldName(), "/inv");
    s.write(uint32_t(0), uint32_t(0), std::string(), uint32_t(-1), std::string(), uint32_t(-1));
    // 7 equipment indices and 8 numbered slots, with -1 for an empty one.
    for (int i = 0; i < 7 + 8; ++i) s.write(uint32_t(-1));
    s.write(uint8_t(2), int32_t(0), int32_t(0));
  });
  Vantor::MemReader in(zip);
  Serialize fin(in);
  fin.setContext(w.get());
  // Has to be set before load(): the reader must know that the record has no shield index, or each
  // value after that place would be read from the wrong position.
  fin.setVersion(45);
  ASSERT_TRUE(fin.setEntry("worlds/", fin.worldName(), "/inv"));
  // Given before loading, to show that load() replaces the old contents instead of adding to them.
  give(*b, "ITSH_ONE");
  b->invent.load(fin, *b);
  EXPECT_TRUE(b->invent.size() == 0u);
  EXPECT_EQ(b->invent.currentShield(), nullptr);
  EXPECT_EQ(b->invent.activeSlot(), 2) << "the ranged slot, empty as it is";
}

TEST_F(InventoryRules, ShortRecordIsAReadError) {
  const auto zip = SavesKit::writeArchive([&](Serialize& s) {
    s.setContext(w.get());
    s.setEntry("worlds/", s.worldName(), "/inv");
    // Announces a million items and then ends, so load() has to fail on the first missing value
    // and report it by throwing.
    s.write(uint32_t(1000000));
  });
  Vantor::MemReader in(zip);
  Serialize fin(in);
  fin.setContext(w.get());
  ASSERT_TRUE(fin.setEntry("worlds/", fin.worldName(), "/inv"));
  EXPECT_THROW(b->invent.load(fin, *b), std::exception);
}

}  // namespace
