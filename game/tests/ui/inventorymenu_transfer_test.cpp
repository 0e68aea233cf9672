// The inventory window over real characters and a real container of the kit's item script: the
// take steps and item use reach the character's transactions without any hook set by hand.
#include "../world/itemfixture.h"

#include "ui/inventorymenu.h"
#include "utils/keycodec.h"
#include "world/objects/interactive.h"

#include <Vantor/ui/event.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Event = Vantor::Event;
using State = InventoryMenu::State;

class InventoryMenuTransfer : public ItemWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    keys = std::make_unique<KeyCodec>();
    inv  = std::make_unique<InventoryMenu>(*keys);
    inv->resize(800, 600);
  }
  void TearDown() override {
    inv.reset();
    keys.reset();
    box.reset();
    ItemWorld::TearDown();
  }

  void press(Event::KeyType k) {
    Vantor::KeyEvent e(k, Event::M_NoModifier, Event::KeyDown);
    inv->keyDownEvent(e);
    Vantor::KeyEvent up(k, Event::M_NoModifier, Event::KeyUp);
    inv->keyUpEvent(up);
  }
  void pressAction(KeyCodec::Action a) {
    for (int k = 1; k < Event::K_Last; ++k) {
      const Vantor::KeyEvent e(Event::KeyType(k), Event::M_NoModifier, Event::KeyDown);
      if (keys->tr(e) == a) return press(Event::KeyType(k));
    }
    ADD_FAILURE() << "no key for action " << int(a);
  }
  size_t count(const Npc& n, const char* item) { return n.itemCount(cls(item)); }

  std::unique_ptr<KeyCodec> keys;
  std::unique_ptr<InventoryMenu> inv;
  std::unique_ptr<Interactive> box;
};

TEST_F(InventoryMenuTransfer, TakeStepsMoveItemsThroughTheTransactions) {
  struct Case {
    const char* what;
    State state;
    bool playerPage;
    Event::KeyType key;
    // After one key press: what the player and the other side hold of the moved class, and the
    // player's and the trader's gold.
    size_t playerHas, otherHas, playerGold, traderGold;
  };
  // The trader sells 3 apples at 7 and holds 50 gold; the player has 20 gold and 2 apples of his
  // own to sell at 4. The chest and the victim hold 3 apples.
  const Case cases[] = {
      {"buy what the gold allows", State::Trade, false, Event::K_Z, 2 + 2, 1, 20 - 14, 50},
      {"sell one on Space", State::Trade, true, Event::K_Space, 1, 3 + 1, 20 + 4, 50},
      {"take a stack from the chest", State::Chest, false, Event::K_Z, 2 + 3, 0, 20, 50},
      {"put one into the chest", State::Chest, true, Event::K_Space, 1, 3 + 1, 20, 50},
      {"take from a victim who is down", State::Ransack, false, Event::K_X, 2 + 3, 0, 20, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    inv = std::make_unique<InventoryMenu>(*keys);
    inv->resize(800, 600);
    Npc* pl = npc("NPC_A");
    Npc* tr = npc("NPC_B");
    pl->addItem(cls("ITFO_APPLE"), 2);
    tr->addItem(cls("ITMI_GOLD"), 50);
    box = std::make_unique<Interactive>();
    Inventory* other = &tr->invent;
    switch (c.state) {
      case State::Trade:
        tr->addItem(cls("ITFO_APPLE"), 3);
        pl->addItem(cls("ITMI_GOLD"), 20);
        inv->trade(*pl, *tr);
        break;
      case State::Chest:
        box->inventory().addItem(cls("ITFO_APPLE"), 3, *w);
        pl->addItem(cls("ITMI_GOLD"), 20);
        other = &box->inventory();
        inv->open(*pl, *box);
        break;
      case State::Ransack:
        tr->addItem(cls("ITFO_APPLE"), 3);
        pl->addItem(cls("ITMI_GOLD"), 20);
        tr->down = true;
        ASSERT_TRUE(inv->ransack(*pl, *tr));
        break;
      default:
        FAIL();
    }
    ASSERT_EQ(inv->isOpen(), c.state);
    if (c.playerPage) {
      pressAction(KeyCodec::Right);
      ASSERT_EQ(inv->activePageIndex(), 1);
      // Onto the apples of the player's page, wherever the display order puts them.
      size_t at = 0;
      for (auto it = pl->invent.iterator(Inventory::T_Inventory); it.isValid(); ++it, ++at)
        if (it->clsId() == cls("ITFO_APPLE")) break;
      for (size_t i = 0; i < at; ++i) pressAction(KeyCodec::Right);
    }
    press(c.key);
    EXPECT_EQ(count(*pl, "ITFO_APPLE"), c.playerHas);
    EXPECT_EQ(other->itemCount(cls("ITFO_APPLE")), c.otherHas);
    EXPECT_EQ(count(*pl, "ITMI_GOLD"), c.playerGold);
    EXPECT_EQ(count(*tr, "ITMI_GOLD"), c.traderGold) << "the trader's gold never changes";
    inv->close();
    inv->tick(0);
    EXPECT_EQ(pl->currentInteract, nullptr);
  }
}

TEST_F(InventoryMenuTransfer, GoldIsNotSoldFromThePlayersPage) {
  a->addItem(cls("ITMI_GOLD"), 30);
  inv->trade(*a, *b);
  pressAction(KeyCodec::Right);
  ASSERT_EQ(inv->activePageIndex(), 1);
  press(Event::K_X);
  EXPECT_EQ(count(*a, "ITMI_GOLD"), 30u);
  EXPECT_EQ(count(*b, "ITMI_GOLD"), 0u);
}

TEST_F(InventoryMenuTransfer, ItemUseEquipsAndTheWornPartUnequips) {
  a->addItem(cls("ITMW_SWORD"), 1);
  inv->open(*a);
  ASSERT_EQ(inv->isOpen(), State::Equip);
  press(Event::K_Return);
  ASSERT_NE(a->currentMeleeWeapon(), nullptr) << "used: the sword is worn";
  EXPECT_EQ(a->currentMeleeWeapon()->clsId(), cls("ITMW_SWORD"));
  EXPECT_EQ(runs("ON_EQUIP"), 1);
  press(Event::K_Return);
  EXPECT_EQ(a->currentMeleeWeapon(), nullptr) << "the worn part with no slot hint comes off";
  EXPECT_EQ(runs("ON_UNEQUIP"), 1);
  EXPECT_EQ(count(*a, "ITMW_SWORD"), 1u);

  // A scroll goes to the quick slot of its key.
  a->addItem(cls("ITSC_LIGHT"), 1);
  size_t at = 0;
  for (auto it = a->invent.iterator(Inventory::T_Inventory); it.isValid(); ++it, ++at)
    if (it->clsId() == cls("ITSC_LIGHT")) break;
  for (size_t i = 0; i < at; ++i) pressAction(KeyCodec::Right);
  press(Event::K_5);
  const Item* scroll = a->invent.findByClass(cls("ITSC_LIGHT"));
  ASSERT_NE(scroll, nullptr);
  EXPECT_TRUE(scroll->isEquipped());
  EXPECT_EQ(scroll->slot(), 5);
}

}  // namespace
