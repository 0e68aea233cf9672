/*
 * Exercises one item from construction out of its script record through moving, equipping, pricing
 * and use conditions to saving and loading. Symbol indices come from cls(), and most items are
 * built directly on the fixture's world without being added to it. The save tests share one path:
 * saveItem writes an archive entry, and a Serialize with the same world as context reads it back
 * through Item's loading constructor. ItemUnder feeds that path records whose symbol index the
 * test chooses.
 */
#include "itemfixture.h"

#include "game/serialize.h"

#include <game_kit/logcapture.h>
#include <game_kit/saves/archives.h>

#include <Vantor/io/memreader.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

class ItemRecord : public ItemWorld {};

TEST_F(ItemRecord, FreshItemTakesItsScriptRecord) {
  Item it(*w, cls("ITMW_SWORD"), Item::T_Inventory);
  EXPECT_EQ(it.count(), 1u);
  EXPECT_EQ(it.equipCount(), 0);
  EXPECT_EQ(it.slot(), Item::NSLOT);
  EXPECT_EQ(it.cost(), 50);
  EXPECT_EQ(it.handle().damage_total, 20);
  EXPECT_EQ(it.handle().user_ptr, &it);
  EXPECT_TRUE(it.view().isEmpty()) << "an inventory item has no view";

  Item world(*w, cls("ITMW_SWORD"), Item::T_World);
  EXPECT_EQ(world.view().visualName(), "ITMW_SWORD.3DS");
  EXPECT_EQ(world.bBox(), nullptr) << "no model prototype";
  world.setPosition(1, 2, 3);
  EXPECT_EQ(world.midPosition(), (Vantor::Vec3{1, 2, 3}));
  EXPECT_EQ(world.displayPosition(), (Vantor::Vec3{1, 2, 3}));
  EXPECT_FALSE(world.isDynamic());
}

// The source is read after the move on purpose: it still refers to the shared record but has given
// up its view. The stack of 7 does not travel, so the new item counts 0, while the equip count and
// slot do.
TEST_F(ItemRecord, MovingTakesViewBodyAndPlaceButNoPieces) {
  Item src(*w, cls("ITMW_SWORD"), Item::T_World);
  src.setPosition(4, 5, 6);
  src.setCount(7);
  src.setAsEquipped(true);
  src.setSlot(3);
  Item moved(std::move(src));
  EXPECT_EQ(moved.count(), 0u);
  EXPECT_EQ(moved.equipCount(), 1);
  EXPECT_EQ(moved.slot(), 3);
  EXPECT_EQ(moved.position(), (Vantor::Vec3{4, 5, 6}));
  EXPECT_EQ(moved.handlePtr(), src.handlePtr()) << "the record is shared";
  EXPECT_EQ(moved.view().visualName(), "ITMW_SWORD.3DS");
  EXPECT_TRUE(src.view().isEmpty());
}

TEST_F(ItemRecord, MovingAWorldItemKeepsTheIndexCurrent) {
  Item* moved = w->addItem(cls("ITFO_APPLE"), Vantor::Vec3{0, 0, 0});
  w->addItem(cls("ITFO_APPLE"), Vantor::Vec3{100, 0, 0});
  w->addItem(cls("ITFO_APPLE"), Vantor::Vec3{200, 0, 0});
  size_t seen = 0;
  // The query has radius 1, yet it also yields the items 100 and 200 away: find works more
  // coarsely than its radius. The later query therefore needs a distance as large as 50000 to
  // single out the moved item.
  w->objects().itemIndex().find({}, 1, [&](Item&) { ++seen; });
  ASSERT_EQ(seen, 3u);
  moved->setPosition(50000, 0, 0);
  seen = 0;
  w->objects().itemIndex().find({50000, 0, 0}, 1, [&](Item&) { ++seen; });
  EXPECT_EQ(seen, 1u);
}

TEST_F(ItemRecord, DirectionChangesNothing) {
  Item it(*w, cls("ITMW_SWORD"), Item::T_World);
  // A copy, not a reference: bound to the item's own matrix, the comparison could end up checking
  // it against itself.
  const Vantor::Matrix4x4 before = it.transform();
  it.setDirection(0, 0, -1);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(it.transform().at(i, j), before.at(i, j));
}

TEST_F(ItemRecord, QueriesOverTheScriptRecord) {
  struct Case {
    const char* item;
    // The rows below fill these flags by position, and all are bool, so a changed order here
    // compiles without an error and shifts the expectations.
    bool multi, mission, ring, twoH, crossbow, armor, spellOrRune, spell, rune, gold, shoot;
  };
  const Case cases[] = {
      {"ITMW_SWORD", false, false, false, false, false, false, false, false, false, false, false},
      {"ITMW_2H", false, false, false, true, false, false, false, false, false, false, false},
      {"ITMW_AXE", false, false, false, true, false, false, false, false, false, false, false},
      {"ITRW_CROSSBOW", false, false, false, false, true, false, false, false, false, false, false},
      {"ITAR_LEATHER", false, false, false, false, false, true, false, false, false, false, false},
      {"ITRI_ONE", false, false, true, false, false, false, false, false, false, false, false},
      {"ITMI_LETTER", false, true, false, false, false, false, false, false, false, false, false},
      {"ITRU_FIRE", false, false, false, false, false, false, true, false, true, false, true},
      {"ITSC_LIGHT", true, false, false, false, false, false, true, true, false, false, false},
      {"ITMI_GOLD", true, false, false, false, false, false, false, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Item it(*w, cls(c.item), Item::T_Inventory);
    EXPECT_EQ(it.isMulti(), c.multi);
    EXPECT_EQ(it.isMission(), c.mission);
    EXPECT_EQ(it.isRing(), c.ring);
    EXPECT_EQ(it.is2H(), c.twoH);
    EXPECT_EQ(it.isCrossbow(), c.crossbow);
    EXPECT_EQ(it.isArmor(), c.armor);
    EXPECT_EQ(it.isSpellOrRune(), c.spellOrRune);
    EXPECT_EQ(it.isSpell(), c.spell);
    EXPECT_EQ(it.isRune(), c.rune);
    EXPECT_EQ(it.isGold(), c.gold);
    EXPECT_EQ(it.isSpellShoot(), c.shoot);
  }
}

TEST_F(ItemRecord, SellPriceRoundsUpAndUiRowsStayInRange) {
  // Value times the multiplier 0.5, rounded up.
  EXPECT_EQ(Item(*w, cls("ITFO_APPLE"), Item::T_Inventory).sellCost(), 4);
  // Half the value rounded up gives 5 for a value of 9 or 10, just as 4 stands for 7 or 8.
  EXPECT_EQ(Item(*w, cls("ITKE_LOCKPICK"), Item::T_Inventory).sellCost(), 5);
  Item it(*w, cls("ITFO_APPLE"), Item::T_Inventory);
  it.handle().text[5]  = "last";
  it.handle().count[5] = 9;
  EXPECT_EQ(it.uiText(5), "last");
  EXPECT_EQ(it.uiValue(5), 9);
  // An index equal to the row count lies one past the end; the getters answer with an empty text
  // and 0.
  EXPECT_EQ(it.uiText(Item::MAX_UI_ROWS), "");
  EXPECT_EQ(it.uiValue(Item::MAX_UI_ROWS), 0);
}

TEST_F(ItemRecord, ConditionsSkipEmptyEntriesAndNeedTheCircle) {
  Item heavy(*w, cls("ITMW_HEAVY"), Item::T_Inventory);
  int32_t atr = 0, nv = 0;
  // One point short of the 50 required. The failed check reports which attribute was lacking and
  // the value it needs; at exactly 50 the condition holds.
  a->hnpc->attribute[ATR_STRENGTH] = 49;
  EXPECT_FALSE(heavy.checkCondUse(*a, atr, nv));
  EXPECT_EQ(atr, ATR_STRENGTH);
  EXPECT_EQ(nv, 50);
  EXPECT_FALSE(heavy.checkCond(*a));
  a->hnpc->attribute[ATR_STRENGTH] = 50;
  EXPECT_TRUE(heavy.checkCond(*a));

  Item rune(*w, cls("ITRU_FIRE"), Item::T_Inventory);
  // Starting at -1 shows that the 0 in cPl was really written. The character has circle 0 and the
  // rune asks for 2, so checkCondRune fails although checkCondUse passes.
  int32_t cPl = -1, cIt = -1;
  EXPECT_TRUE(rune.checkCondUse(*a, atr, nv)) << "no attribute entries: every required value is 0";
  EXPECT_FALSE(rune.checkCondRune(*a, cPl, cIt));
  EXPECT_EQ(cPl, 0);
  EXPECT_EQ(cIt, 2);
  a->setTalentSkill(TALENT_MAGE, 2);
  EXPECT_TRUE(rune.checkCond(*a));
}

TEST_F(ItemRecord, EquippedCountNeverWrapsBelowNone) {
  game_kit::LogCapture log;
  // The stack holds one piece, so the second equip reaches 2 and is logged. Slot 4 survives the
  // step back to 1 and is cleared only when the equip count reaches 0.
  Item it(*w, cls("ITMW_SWORD"), Item::T_Inventory);
  it.setSlot(4);
  EXPECT_EQ(it.setAsEquipped(true), 1);
  EXPECT_EQ(it.setAsEquipped(true), 2) << "more than the stack holds is logged, not corrected";
  EXPECT_TRUE(logged(log, "] inconsistent inventory state"));
  EXPECT_EQ(it.setAsEquipped(false), 1);
  EXPECT_EQ(it.slot(), 4);
  EXPECT_EQ(it.setAsEquipped(false), 0);
  EXPECT_EQ(it.slot(), Item::NSLOT);
  // A slot is set again while nothing is equipped, to show that unequipping at 0 still clears it.
  it.setSlot(5);
  EXPECT_EQ(it.setAsEquipped(false), 0) << "unequipping at none stays at none";
  EXPECT_EQ(it.slot(), Item::NSLOT);
}

// Packs one item as a complete archive. The world is set as context before worldName() is asked,
// here and when reading, so both sides build the same entry path.
std::vector<uint8_t> saveItem(World& w, const Item& it) {
  return SavesKit::writeArchive([&](Serialize& s) {
    s.setContext(&w);
    s.setEntry("worlds/", s.worldName(), "/item");
    it.save(s);
  });
}

TEST_F(ItemRecord, SaveRoundTripIsByteExact) {
  Item it(*w, cls("ITRU_FIRE"), Item::T_Inventory);
  it.setCount(3);
  it.setAsEquipped(true);
  it.setSlot(6);
  // These coordinates have exact binary float forms, so the comparison after loading can be an
  // equality.
  it.setPosition(1.5f, -2, 3);
  it.handle().text[2]  = "Mana";
  it.handle().count[2] = 12;
  it.handle().owner    = 77;
  const auto first = saveItem(*w, it);

  Vantor::MemReader in(first);
  Serialize fin(in);
  fin.setContext(w.get());
  ASSERT_TRUE(fin.setEntry("worlds/", fin.worldName(), "/item"));
  Item back(*w, fin, Item::T_Inventory);
  EXPECT_EQ(back.clsId(), cls("ITRU_FIRE"));
  EXPECT_EQ(back.count(), 3u);
  EXPECT_EQ(back.equipCount(), 1);
  EXPECT_EQ(back.slot(), 6);
  EXPECT_EQ(back.position(), (Vantor::Vec3{1.5f, -2, 3}));
  EXPECT_EQ(back.uiText(2), "Mana");
  EXPECT_EQ(back.handle().owner, 77);
  EXPECT_EQ(back.handle().symbol_index(), cls("ITRU_FIRE")) << "bound to its symbol";
  // Saving the loaded item again also covers saved fields that have no check of their own above.
  EXPECT_EQ(saveItem(*w, back), first);
}

// An item record under any symbol index, as a damaged or outdated save has it.
struct ItemUnder : Item {
  // The base is built first, then the body replaces the index and copies the other item's record
  // by value, leaving that item's own record as it was.
  ItemUnder(World& w, size_t sym, const Item& like) : Item(w, size_t(-2), T_Inventory) {
    instance = sym;
    *hitem   = like.handle();
  }
};

TEST_F(ItemRecord, LoadingAnUnknownOrForeignSymbol) {
  Item sword(*w, cls("ITMW_SWORD"), Item::T_Inventory);
  // Saves the sword's record under sym and loads it as the given type. The sword is captured by
  // reference, so a later change to its record shows up in the next load. The archive and reader
  // end with the call; only the item is returned.
  auto load = [&](size_t sym, Item::Type type) {
    const auto zip = saveItem(*w, ItemUnder(*w, sym, sword));
    Vantor::MemReader in(zip);
    Serialize fin(in);
    fin.setContext(w.get());
    fin.setEntry("worlds/", fin.worldName(), "/item");
    return std::make_unique<Item>(*w, fin, type);
  };
  {
    game_kit::LogCapture log;
    auto unknown = load(999999, Item::T_Inventory);
    EXPECT_TRUE(logged(log, "Loading unknown item from save: 999999"));
    EXPECT_EQ(unknown->cost(), 50) << "the saved fields stay";
  }
  // The index exists here but belongs to a character, which makes loading throw, whereas the
  // unknown index above is only logged.
  EXPECT_THROW(load(cls("NPC_A"), Item::T_Inventory), std::exception) << "a character is no item";
  EXPECT_EQ(load(cls("ITMW_SWORD"), Item::T_World)->view().visualName(), "ITMW_SWORD.3DS");
  // The symbol is still the sword's, so the empty view shows that loading takes the visual from
  // the saved record, not from the script.
  sword.handle().visual = "FIRE.zen";
  EXPECT_TRUE(load(cls("ITMW_SWORD"), Item::T_World)->view().isEmpty()) << "an object tree makes no mesh";
}

}  // namespace
