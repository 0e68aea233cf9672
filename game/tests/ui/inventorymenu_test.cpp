/*
 * Checks when the inventory window opens, when it closes by itself and whom it holds on to
 * meanwhile. Each test stages the world, puts the player, the other character or a container into
 * some condition, and then calls open, trade or ransack. Conditions that change later take effect
 * on the next tick, so the tests change a field, tick once and look at the state. Closing and
 * letting go are separate: the window keeps its player until a later tick, unless a world change
 * drops everyone at once.
 */
#include "dialogfixture.h"

#include "sound/soundfx.h"
#include "world/objects/interactive.h"

#include <game_kit/meshes/actormodel.h>
#include <game_kit/meshes/characterfixture.h>
#include <game_kit/meshes/posefixture.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using dialogfixture::DialogFixture;
using State = InventoryMenu::State;

// The inventory window over the dialogue fixture's world; the interface sounds it asks for are
// recorded by name (each case starts a fresh game object, so the sound cache is empty).
class InventoryMenuTest : public DialogFixture {
 protected:
  void stage() {
    makeDialog();
    // Set after makeDialog() so that it applies to the game object of this case. The builder notes
    // the requested name and returns an empty sound, so no sound files are needed.
    morrak->setSoundFxBuilder([this](std::string_view name, bool) {
      sounds.emplace_back(name);
      return SoundFx(Vantor::Sound());
    });
  }
  // The player's model holds it in that body state.
  static void stance(Npc& n, BodyState bs) {
    // Built once and kept for the whole run, since characters go on using its skeleton after this
    // function returns. The animation names itself as the next one, so the pose holds.
    static const game_kit::PoseModel body({{.name = "S_HOLD", .next = "S_HOLD"}},
                                          game_kit::namedHierarchy(game_kit::characterNodes()));
    n.setVisual(body.skeleton());
    game_kit::holdBodyState(n, bs);
  }
  std::vector<std::string> sounds;
};

TEST_F(InventoryMenuTest, OwnInventoryOpensOnlyForAPlayerWhoCanUseIt) {
  struct Case {
    const char* what;
    std::function<void(Npc&)> make;
    bool opens;
  };
  // Static, so that the lambda in the table can use its address without a capture.
  static Interactive bench;
  const Case cases[] = {
      {"standing", [](Npc&) {}, true},
      {"holding a sword: put away first", [](Npc& n) { n.weaponSt = WeaponState::W1H; }, true},
      {"down", [](Npc& n) { n.down = true; }, false},
      {"dead", [](Npc& n) { n.dead = true; }, false},
      {"in the air", [](Npc& n) { n.mvAlgo.setState(MoveAlgo::InAir); }, false},
      {"using an object", [](Npc& n) { n.currentInteract = &bench; }, false},
      {"unconscious body state", [](Npc& n) { stance(n, BS_UNCONSCIOUS); }, false},
      {"lying", [](Npc& n) { stance(n, BS_LIE); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetAll();
    sounds.clear();
    stage();
    // Has to follow stage(), which sets up the player this case changes.
    c.make(*pl);
    inv->open(*pl);
    EXPECT_EQ(inv->isOpen(), c.opens ? State::Equip : State::Closed);
    EXPECT_EQ(inv->currentPlayer(), c.opens ? pl : nullptr);
    EXPECT_EQ(sounds, c.opens ? std::vector<std::string>{"INV_OPEN"} : std::vector<std::string>{});
    if (c.opens) EXPECT_EQ(pl->weaponState(), WeaponState::NoWeapon);
    // The using case wrote this pointer straight into the field, so it is taken out by hand before
    // the next case resets the world.
    pl->currentInteract = nullptr;
  }
}

TEST_F(InventoryMenuTest, OpeningWithAWeaponDrawnEndsTheSwing) {
  static const game_kit::PoseModel model({game_kit::swing("T_1HATTACKL"), {.name = "S_RUN", .next = "S_RUN"}},
                                         game_kit::namedHierarchy(game_kit::characterNodes()));
  stage();
  pl->setVisual(model.skeleton());
  pl->weaponSt = WeaponState::W1H;
  // Makes sure the swing is really running; otherwise the check that it has ended would pass
  // without proving anything.
  ASSERT_NE(pl->visual.startAnimAndGet(*pl, "T_1HATTACKL", 0, BS_HIT), nullptr);
  inv->open(*pl);
  ASSERT_EQ(inv->isOpen(), State::Equip);
  EXPECT_FALSE(pl->visual.pose().isInAnim("T_1HATTACKL"));
  EXPECT_TRUE(pl->visual.pose().isInAnim("S_RUN")) << "the player stands at the open inventory";
}

TEST_F(InventoryMenuTest, TradingOpensAndClosesWithItsOwnSounds) {
  stage();
  // The trader stays down for the whole test: only the player's condition decides whether the
  // trade opens.
  npc->down = true;
  pl->down  = true;
  inv->trade(*pl, *npc);
  EXPECT_EQ(inv->isOpen(), State::Closed) << "a player who is down does not trade";
  pl->down = false;
  inv->trade(*pl, *npc);
  EXPECT_EQ(inv->isOpen(), State::Trade);
  EXPECT_EQ(inv->currentTrader(), npc);
  inv->close();
  inv->close();
  EXPECT_EQ(sounds, (std::vector<std::string>{"TRADE_OPEN", "TRADE_CLOSE"})) << "closing twice plays once";
}

// The steps share one window and build on each other, so their order matters. Closing on the
// knockout does not release the player; that takes a tick on which the player is up again.
TEST_F(InventoryMenuTest, TickClosesForAFallenPlayerAndLetsGoAfterClosing) {
  struct Step {
    const char* what;
    std::function<void(Npc&)> change;
    State state;
    bool holdsPlayer;
  };
  const Step steps[] = {
      {"open", [](Npc&) {}, State::Equip, true},
      {"knocked out", [](Npc& n) { stance(n, BS_UNCONSCIOUS); }, State::Closed, true},
      {"still out: kept while down", [](Npc&) {}, State::Closed, true},
      {"up again: let go", [](Npc& n) { stance(n, BS_NONE); }, State::Closed, false},
  };
  stage();
  inv->open(*pl);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.change(*pl);
    inv->tick(16);
    EXPECT_EQ(inv->isOpen(), s.state);
    EXPECT_EQ(inv->currentPlayer() != nullptr, s.holdsPlayer);
  }
  // Three ticks pass with the window closed, yet the closing sound is asked for once.
  EXPECT_EQ(sounds, (std::vector<std::string>{"INV_OPEN", "INV_CLOSE"}));
}

TEST_F(InventoryMenuTest, RansackNeedsSomethingToTakeAndEndsWhenTheVictimGetsUp) {
  stage();
  npc->down = true;
  EXPECT_FALSE(inv->ransack(*pl, *npc)) << "nothing to take";
  EXPECT_TRUE(sounds.empty());
  npc->addItem(7, 2);
  EXPECT_TRUE(inv->ransack(*pl, *npc));
  EXPECT_EQ(inv->isOpen(), State::Ransack);
  // With the victim still down and items left, a tick changes nothing.
  inv->tick(16);
  EXPECT_EQ(inv->isOpen(), State::Ransack);
  npc->down = false;
  inv->tick(16);
  EXPECT_EQ(inv->isOpen(), State::Closed);

  // The last item taken closes it as well.
  npc->down = true;
  // Gives the closed window a tick to let go before it is opened again.
  inv->tick(16);
  ASSERT_TRUE(inv->ransack(*pl, *npc));
  // Removes both pieces, which leaves the victim with nothing to take.
  npc->delItem(7, 2);
  inv->tick(16);
  EXPECT_EQ(inv->isOpen(), State::Closed);
}

TEST_F(InventoryMenuTest, LockedContainerWaitsForTheLockThenShowsItsItems) {
  stage();
  Interactive box;
  // A lock string that is not yet cracked makes open() start with lock picking instead of showing
  // the items.
  box.pickLockStr    = "LR";
  pl->down           = true;
  inv->open(*pl, box);
  EXPECT_EQ(inv->isOpen(), State::Closed) << "a player who is down opens nothing";
  pl->down = false;
  inv->open(*pl, box);
  EXPECT_EQ(inv->isOpen(), State::LockPicking);
  EXPECT_EQ(pl->currentInteract, &box) << "attached to the container";
  EXPECT_EQ(inv->currentChest(), &box);
  inv->tick(16);
  EXPECT_EQ(inv->isOpen(), State::LockPicking);
  // Setting the flag alone changes nothing in the window; the next tick notices it and switches to
  // the chest.
  box.isLockCracked = true;
  inv->tick(16);
  EXPECT_EQ(inv->isOpen(), State::Chest);
  EXPECT_TRUE(sounds.empty()) << "containers open silently";
  inv->close();
  inv->tick(16);
  EXPECT_EQ(pl->currentInteract, nullptr) << "let go on the tick after closing";
  EXPECT_EQ(inv->currentChest(), nullptr);
  EXPECT_EQ(sounds, std::vector<std::string>{"INV_CLOSE"});
}

TEST_F(InventoryMenuTest, WorldChangeForgetsEveryoneWithoutDetaching) {
  stage();
  inv->trade(*pl, *npc);
  Interactive bench;
  // Stands in for an interaction the window did not start. An ordinary close followed by a tick
  // clears this field after a container, so finding it unchanged shows that the world change
  // leaves the player alone.
  pl->currentInteract = &bench;
  inv->onWorldChanged();
  EXPECT_EQ(inv->isOpen(), State::Closed);
  EXPECT_EQ(inv->currentPlayer(), nullptr);
  EXPECT_EQ(inv->currentTrader(), nullptr);
  EXPECT_EQ(pl->currentInteract, &bench);
  // The bench is a local object, so the player must not keep its address past the end of the test.
  pl->currentInteract = nullptr;
}

// Five replaces settings of zero or less; a positive one is used as it is, even when it is below
// five, as the case of 1 shows.
TEST_F(InventoryMenuTest, ColumnsComeFromTheSettingWithAFloorOfFive) {
  struct Case {
    int setting;
    uint32_t want;
  };
  const Case cases[] = {{0, 5}, {-3, 5}, {1, 1}, {8, 8}};
  stage();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    Morrak::settingsSetI("GAME", "invMaxColumns", c.setting);
    // Each setting gets a window of its own, built after the setting was written.
    InventoryMenu m(*keys);
    EXPECT_EQ(m.columns(), c.want);
  }
}

}  // namespace
