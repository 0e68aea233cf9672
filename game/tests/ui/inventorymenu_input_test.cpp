/*
 * Sends key, mouse and wheel events into the inventory window and checks what they select, scroll,
 * transfer, use or close. The fixture swaps the window's transfer action for one that records each
 * call and, between two characters, really moves the items, so lists shrink and a run of steps can
 * empty a stack. A test stages the stacks first, then opens the window in some state, then presses
 * keys. Tests that open the window once per table row reset the world and clear the recorded moves
 * before they stage anew.
 */
#include "dialogfixture.h"

#include "game/itmflags.h"
#include "world/objects/interactive.h"
#include "world/objects/item.h"

#include <skarda/addon/item.h>

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using dialogfixture::DialogFixture;
using Event    = Vantor::Event;
using State    = InventoryMenu::State;
using Transfer = InventoryMenu::Transfer;

// Tries the key codes in ascending order and returns the first one the codec translates to the
// action, so the tests do not depend on a particular binding. Without a match it records a failure
// and returns K_NoKey, and the caller carries on.
Event::KeyType keyFor(const KeyCodec& keys, KeyCodec::Action a) {
  for (int k = 1; k < Event::K_Last; ++k) {
    const Vantor::KeyEvent e(Event::KeyType(k), Event::M_NoModifier, Event::KeyDown);
    if (keys.tr(e) == a) return Event::KeyType(k);
  }
  ADD_FAILURE() << "no key for action " << int(a);
  return Event::K_NoKey;
}

// A page over a whole inventory, as the player's own grid has.
struct OwnPage : InventoryMenu::Page {
  explicit OwnPage(const Inventory& i) : Page(i, Inventory::T_Inventory) {}
  // Compares addresses: only the very inventory the page was built on matches, not one with equal
  // contents.
  bool is(const Inventory* i) const override { return i == inventory(); }
  Inventory::Iterator iterator() const override { return inventory()->iterator(kind()); }
};

// Trading and plundering over plain stacks: class k of the trader's list is stack k. The
// transfers move the items between the two characters, as the item transactions will.
class InventoryMenuInput : public DialogFixture {
 protected:
  // The trader's classes count up from 100 and the player's from 200, so with at most 100 trader
  // stacks the ranges stay apart and a class number tells whose item it was. Every stack holds
  // count pieces.
  void stage(size_t traderStacks, size_t playerStacks, size_t count = 1) {
    makeDialog();
    for (size_t i = 0; i < traderStacks; ++i) npc->addItem(100 + i, count);
    for (size_t i = 0; i < playerStacks; ++i) pl->addItem(200 + i, count);
    inv->actions.transfer = [this](Npc& p, Transfer how, Npc* other, Interactive* ch, size_t cls, size_t amount) {
      moves.push_back({how, cls, amount});
      // A transfer with a container is only recorded. Nothing is added or removed on either side,
      // so a test cannot expect the stacks to change.
      if (ch != nullptr) {
        chestMoves.push_back(ch);
        return;
      }
      // Buying and taking from a victim draw from the other character, selling and dropping from
      // the first one. A sale therefore ends at the other character, and a drop has no receiver,
      // so its items just go.
      Npc& from = how == Transfer::Buy || how == Transfer::TakeFromVictim ? *other : p;
      Npc* to   = how == Transfer::Drop ? nullptr : (&from == &p ? other : &p);
      from.delItem(cls, uint32_t(amount));
      if (to != nullptr) to->addItem(cls, amount);
    };
  }
  // Sends the key down and nothing more, so the window goes on taking until release() is called.
  void press(Event::KeyType k) {
    Vantor::KeyEvent e(k, Event::M_NoModifier, Event::KeyDown);
    inv->keyDownEvent(e);
  }
  // Sends the space bar up whichever key went down before; the stack-mode steps below rely on this
  // ending the run of another key too.
  void release() {
    Vantor::KeyEvent e(Event::K_Space, Event::M_NoModifier, Event::KeyUp);
    inv->keyUpEvent(e);
  }

  struct Move {
    Transfer how;
    size_t cls;
    size_t amount;
    bool operator==(const Move&) const = default;
  };
  std::vector<Move> moves;
  std::vector<Interactive*> chestMoves;
};

TEST_F(InventoryMenuInput, PagesListWhatTheirKindShows) {
  makeDialog();
  InventoryMenu::Page none;
  EXPECT_TRUE(none.is(nullptr));
  EXPECT_TRUE(InventoryMenu::entries(none).empty());
  // A page without an inventory can be listed, which gives no entries, but asking it for an
  // iterator throws.
  try {
    none.iterator();
    ADD_FAILURE() << "the base page has no iterator";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "index out of range");
  }

  // Three identical rings, one worn; a stack of potions that stacks anyway.
  Item* rings = pl->addItem(300, 3);
  Item* pots  = pl->addItem(301, 4);
  // The multi flag on a fresh item record keeps the potions in one entry even when worn, while the
  // rings are split into worn and unworn pieces.
  pots->hitem = std::make_shared<skarda::IItem>();
  pots->hitem->flags = skarda::ItemFlag(ITM_MULTI);
  pl->invent.setArmor(rings);
  pl->invent.setMelee(pots);
  // Worn as equipping does it: in the slot and one piece counted as worn.
  rings->setAsEquipped(true);
  pots->setAsEquipped(true);
  struct Want {
    size_t cls, count;
    bool equipped;
  };
  // In the inventory's display order: weapons before armour.
  const std::vector<Want> want = {{301, 4, true}, {300, 1, true}, {300, 2, false}};
  // Three rings with one worn give entries of 1 and 2; four potions stay a single entry of 4 that
  // is marked as worn.
  std::vector<Want> got;
  for (const auto& e : InventoryMenu::entries(OwnPage(pl->invent)))
    got.push_back({e.item->clsId(), e.count, e.equipped});
  // The loop indexes got by the length of want, so a wrong size has to stop the test here.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].cls, want[i].cls);
    EXPECT_EQ(got[i].count, want[i].count);
    EXPECT_EQ(got[i].equipped, want[i].equipped);
  }
}

// A vertical move that has no row to go to becomes a single step. With 7 entries, down goes from 0
// to 5, and the next down, which would reach 10, steps to 6 instead. Going right leaves the
// trader's grid from its fifth column or its last entry; ransacking has one grid, so the same key
// goes on from 4 to 5.
TEST_F(InventoryMenuInput, SelectionMovesWithinAndBetweenGrids) {
  struct Case {
    const char* what;
    State state;
    size_t traderItems, playerItems;
    std::vector<KeyCodec::Action> keys;
    uint8_t page;
    size_t sel;  // of the active page
  };
  // Five columns.
  const Case cases[] = {
      {"down a row", State::Trade, 12, 3, {KeyCodec::Back}, 0, 5},
      {"down past the last row steps right", State::Trade, 7, 3, {KeyCodec::Back, KeyCodec::Back}, 0, 6},
      {"up a row, then one", State::Trade, 12, 3, {KeyCodec::Back, KeyCodec::Forward, KeyCodec::Right,
                                                   KeyCodec::Forward}, 0, 0},
      {"right column to the player's grid", State::Trade, 12, 3, {KeyCodec::Right, KeyCodec::Right, KeyCodec::Right,
                                                                  KeyCodec::Right, KeyCodec::Right}, 1, 0},
      {"last entry to the player's grid", State::Trade, 2, 3, {KeyCodec::Right, KeyCodec::Right}, 1, 0},
      {"and back left", State::Trade, 2, 3, {KeyCodec::Right, KeyCodec::Right, KeyCodec::Left}, 0, 1},
      {"ransack wraps to the next row", State::Ransack, 12, 3, {KeyCodec::Right, KeyCodec::Right, KeyCodec::Right,
                                                                 KeyCodec::Right, KeyCodec::Right}, 0, 5},
      {"left at zero stays", State::Trade, 3, 3, {KeyCodec::Left}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetAll();
    // The list belongs to the fixture object, which lives through all the cases of the table.
    moves.clear();
    stage(c.traderItems, c.playerItems);
    npc->down = true;
    if (c.state == State::Trade)
      inv->trade(*pl, *npc);
    else
      ASSERT_TRUE(inv->ransack(*pl, *npc));
    for (KeyCodec::Action a : c.keys) press(keyFor(*keys, a));
    EXPECT_EQ(inv->activePageIndex(), c.page);
    EXPECT_EQ(inv->selection(c.page == 0 ? 0 : 1).sel, c.sel);
  }
}

// Scroll counts rows, and with five columns a row is five entries. The view moves only as far as
// needed to keep the selected row among the five visible ones.
TEST_F(InventoryMenuInput, ScrollFollowsTheSelectionOneRowAtATime) {
  stage(60, 1);
  inv->resize(800, 600);  // 70-pixel cells, a 90-pixel panel: (600 - 134 - 90 - 20) / 70 = 5 rows
  inv->trade(*pl, *npc);
  ASSERT_EQ(inv->rowsCount(), 5u);
  const Event::KeyType down = keyFor(*keys, KeyCodec::Back);
  const Event::KeyType up   = keyFor(*keys, KeyCodec::Forward);
  // Five rows down select entry 25 in row 5; rows 1 to 5 are then visible, so the scroll is 1.
  for (int i = 0; i < 5; ++i) press(down);
  EXPECT_EQ(inv->selection(0).sel, 25u);
  EXPECT_EQ(inv->selection(0).scroll, 1u);
  // Now in row 11, the last visible one when the scroll is 7.
  for (int i = 0; i < 6; ++i) press(down);
  EXPECT_EQ(inv->selection(0).scroll, 7u);
  // Row 8 lies within rows 7 to 11, so the view stays where it is.
  for (int i = 0; i < 3; ++i) press(up);
  EXPECT_EQ(inv->selection(0).scroll, 7u) << "still in view";
  for (int i = 0; i < 8; ++i) press(up);
  EXPECT_EQ(inv->selection(0).sel, 0u);
  EXPECT_EQ(inv->selection(0).scroll, 0u);

  // Reopening after the list shrank keeps the selection, clamped to the last entry.
  for (int i = 0; i < 4; ++i) press(down);
  inv->close();
  inv->tick(16);
  // Classes 100 to 102 remain. The selection was 20 after four rows down, and the last entry is
  // now 2.
  for (size_t i = 3; i < 60; ++i) npc->delItem(100 + i, 1);
  inv->trade(*pl, *npc);
  EXPECT_EQ(inv->selection(0).sel, 2u);
  EXPECT_EQ(inv->selection(0).scroll, 0u);
}

TEST_F(InventoryMenuInput, TakeSequences) {
  struct Case {
    const char* what;
    Event::KeyType key;
    size_t count;
    std::vector<size_t> amounts;  // one per step, fired by hand after the key's own
  };
  // Nine single pieces and ten tens make 109, a hundred makes 209, and the last step is cut from
  // 100 to the remaining 41.
  std::vector<size_t> space;
  for (int i = 0; i < 9; ++i) space.push_back(1);
  for (int i = 0; i < 10; ++i) space.push_back(10);
  space.push_back(100);
  space.push_back(41);
  const Case cases[] = {
      {"space on 250", Event::K_Space, 250, space},
      {"Z on 7", Event::K_Z, 7, {7}},
      {"X on 150", Event::K_X, 150, {100, 50}},
      {"return starts the normal mode", Event::K_Return, 3, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetAll();
    moves.clear();
    stage(1, 0, c.count);
    inv->trade(*pl, *npc);
    // The key press makes the first transfer itself; the loop then calls the later steps directly,
    // without waiting for time to pass.
    press(c.key);
    while (moves.size() < c.amounts.size() && npc->invent.itemCount(100) > 0) inv->onTakeStuff();
    std::vector<size_t> got;
    for (const Move& m : moves) {
      EXPECT_EQ(m.how, Transfer::Buy);
      got.push_back(m.amount);
    }
    EXPECT_EQ(got, c.amounts);
    // The amounts must also add up: the whole stack has reached the player.
    EXPECT_EQ(pl->invent.itemCount(100), c.count);
    EXPECT_EQ(inv->takeSteps(), 0u) << "the stack ran out";
  }
}

TEST_F(InventoryMenuInput, AccelerationCarriesOverKeyPressesAndStacksMoveWhole) {
  stage(2, 1, 30);
  inv->trade(*pl, *npc);
  // Each press is let go at once, so these are nine separate one-piece transfers.
  for (int i = 0; i < 9; ++i) press(Event::K_Space), release();
  EXPECT_EQ(inv->takeSteps(), 9u);
  press(Event::K_Space);
  EXPECT_EQ(moves.back().amount, 10u) << "the tenth step of the run, though the key was let go";
  EXPECT_TRUE(inv->isTaking());
  release();
  EXPECT_FALSE(inv->isTaking());
  Vantor::MouseEvent up(0, 0, Event::ButtonLeft);
  inv->mouseUpEvent(up);
  EXPECT_EQ(inv->takeSteps(), 0u) << "a mouse release starts the count anew";

  moves.clear();
  // The press moves what is left of the first stack: 30 less nine single pieces and one ten is 11.
  // The direct call after it goes on with the second stack.
  press(keyFor(*keys, KeyCodec::Jump));
  EXPECT_EQ(inv->lootModeNow(), InventoryMenu::LootMode::Stack);
  inv->onTakeStuff();
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0].amount, 11u) << "the rest of the first stack";
  EXPECT_EQ(moves[1].amount, 30u) << "then the whole next one";
  release();
  EXPECT_EQ(inv->lootModeNow(), InventoryMenu::LootMode::Normal);
}

TEST_F(InventoryMenuInput, TransfersFollowStateAndPage) {
  struct Case {
    const char* what;
    State state;
    bool playerPage;
    Transfer want;
  };
  const Case cases[] = {
      {"buy", State::Trade, false, Transfer::Buy},
      {"sell", State::Trade, true, Transfer::Sell},
      {"take from a victim", State::Ransack, false, Transfer::TakeFromVictim},
      {"drop own", State::Equip, true, Transfer::Drop},
      {"take from a chest", State::Chest, false, Transfer::TakeFromChest},
      {"put into a chest", State::Chest, true, Transfer::PutIntoChest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetAll();
    moves.clear();
    stage(1, 1, 5);
    npc->down = true;
    if (c.state == State::Trade) inv->trade(*pl, *npc);
    if (c.state == State::Ransack) ASSERT_TRUE(inv->ransack(*pl, *npc));
    if (c.state == State::Equip) inv->open(*pl);
    // The container's items belong to this case's world: it goes before the world does.
    Interactive box;
    if (c.state == State::Chest) {
      box.inventory().addItem(std::make_unique<Item>(*world, 500, Item::T_Inventory));
      inv->open(*pl, box);
    }
    // The other side holds one entry, so a single step right crosses to the player's grid. The own
    // inventory opens there already.
    if (c.playerPage && c.state != State::Equip) press(keyFor(*keys, KeyCodec::Right));
    press(Event::K_Space);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].how, c.want);
    EXPECT_EQ(moves[0].amount, 1u);
    EXPECT_EQ(chestMoves.size(), c.state == State::Chest ? 1u : 0u);
    chestMoves.clear();
    // The box is destroyed at the end of this pass, so the player must not stay attached to it.
    pl->setInteraction(nullptr);
  }
}

TEST_F(InventoryMenuInput, ItemUseWithSlotHintsAndUnequip) {
  stage(0, 0);
  // Among equal items the higher class shows first: the sword leads the list.
  Item* sword = pl->addItem(401, 1);
  pl->addItem(400, 1);
  pl->invent.setMelee(sword);
  sword->setAsEquipped(true);
  std::vector<std::pair<size_t, uint8_t>> used;
  std::vector<size_t> unequipped;
  // Both callbacks write to local vectors by reference, so they may run only while this test is
  // active.
  inv->actions.use     = [&](Npc&, size_t cls, uint8_t hint) { used.push_back({cls, hint}); };
  inv->actions.unequip = [&](Npc&, size_t cls) { unequipped.push_back(cls); };
  inv->open(*pl);
  press(Event::K_Return);
  EXPECT_EQ(unequipped, std::vector<size_t>{401}) << "the worn part with no slot hint";
  // The digit becomes the slot hint, with 0 passed on as 10. The keys 1 and 2 add no use.
  press(Event::K_5);
  press(Event::K_0);
  press(Event::K_1);
  press(Event::K_2);
  EXPECT_EQ(used, (std::vector<std::pair<size_t, uint8_t>>{{401, 5}, {401, 10}}));

  // Using the last item at the end of the list steps back.
  inv->actions.use = [&](Npc& p, size_t cls, uint8_t) { p.delItem(cls, 1); };
  // Selects class 400, the second of two entries. Using it deletes it, index 1 no longer exists,
  // and the selection falls back to 0.
  press(keyFor(*keys, KeyCodec::Right));
  ASSERT_EQ(inv->selection(1).sel, 1u);
  press(Event::K_Return);
  EXPECT_EQ(inv->selection(1).sel, 0u);
}

// The wheel moves one row for every 120 units, up for positive deltas, and keeps what is left over
// for the next event.
TEST_F(InventoryMenuInput, WheelKeepsItsRest) {
  stage(20, 1);
  inv->trade(*pl, *npc);
  const Event::KeyType down = keyFor(*keys, KeyCodec::Back);
  press(down);
  press(down);
  ASSERT_EQ(inv->selection(0).sel, 10u);
  const auto wheel = [&](int d) {
    Vantor::MouseEvent e(0, 0, Event::ButtonNone, Event::M_NoModifier, d);
    inv->mouseWheelEvent(e);
  };
  wheel(60);
  EXPECT_EQ(inv->selection(0).sel, 10u);
  wheel(60);
  EXPECT_EQ(inv->selection(0).sel, 5u);
  EXPECT_EQ(inv->wheelRest(), 0);
  // Two full steps of 120 go down from 5 to 15, and -10 is left over.
  wheel(-250);
  EXPECT_EQ(inv->selection(0).sel, 15u);
  EXPECT_EQ(inv->wheelRest(), -10);
  // With -10 still pending, adding the smallest int would leave the range of int.
  wheel(INT_MIN);
  wheel(INT_MIN);
  EXPECT_LE(inv->selection(0).sel, 19u) << "huge deltas neither overflow nor leave the list";
}

TEST_F(InventoryMenuInput, LockedOrClosedWindowIgnoresInput) {
  stage(3, 3);
  Vantor::KeyEvent k(Event::K_Space, Event::M_NoModifier, Event::KeyDown);
  inv->keyDownEvent(k);
  EXPECT_FALSE(k.isAccepted()) << "closed";
  Vantor::MouseEvent left(0, 0, Event::ButtonLeft);
  inv->mouseDownEvent(left);
  EXPECT_FALSE(left.isAccepted());
  openLockedChest();
  // A new event, so the accepted flag checked below can only come from this call.
  Vantor::KeyEvent k2(Event::K_Space, Event::M_NoModifier, Event::KeyDown);
  inv->keyDownEvent(k2);
  EXPECT_FALSE(k2.isAccepted()) << "picking a lock";
  Vantor::MouseEvent right(0, 0, Event::ButtonRight);
  // The right button closes a trade, as shown further down, but must leave the lock picking
  // running.
  inv->mouseDownEvent(right);
  EXPECT_EQ(inv->isOpen(), State::LockPicking);
  EXPECT_TRUE(moves.empty());
  leaveChest();
  inv->trade(*pl, *npc);
  ASSERT_EQ(inv->isOpen(), State::Trade);
  inv->mouseDownEvent(right);
  EXPECT_EQ(inv->isOpen(), State::Closed) << "the right button closes";
  press(Event::K_ESCAPE);
}

// The amount is ten to the power of the step divided by ten, rounded down: step 29 gives 10
// squared, 100. Step 1000 would need 10 to the 100th, so the result stops at SIZE_MAX.
TEST(InventoryTakeAmount, GrowsTenfoldEveryTenStepsAndSaturates) {
  EXPECT_EQ(InventoryMenu::normalTakeAmount(1), 1u);
  EXPECT_EQ(InventoryMenu::normalTakeAmount(9), 1u);
  EXPECT_EQ(InventoryMenu::normalTakeAmount(10), 10u);
  EXPECT_EQ(InventoryMenu::normalTakeAmount(29), 100u);
  EXPECT_EQ(InventoryMenu::normalTakeAmount(1000), SIZE_MAX);
}

}  // namespace
