#include "playercontrolfixture.h"

#include <skarda/world/vob.h>

#include <utility>
#include <vector>

namespace {

using playercontrolfixture::PlayerControlFixture;
namespace kit = playercontrolfixture::kit;
using A = KeyCodec::Action;

class PlayerControlLock : public PlayerControlFixture {};

struct LockRow {
  const char* what;
  bool firstEdition;
  // Dexterity in the second edition, the lock-pick talent value in the first.
  int32_t skill;
  std::string combination;
  std::vector<A> keys;
  // The feedback after each key (success, broken); (-1, -1) when none came.
  std::vector<std::pair<int, int>> feedback;
  bool cracked;
  size_t progress;
  size_t picksLeft;
  bool stillAttached;
};

TEST_F(PlayerControlLock, PickingTable) {
  const std::vector<LockRow> rows = {
      {"the right combination", false, 0, "LRRL", {A::Left, A::Right, A::RotateR, A::RotateL},
       {{1, 0}, {1, 0}, {1, 0}, {1, 1}}, true, 0, 2, true},
      {"a wrong key with dexterity 100 keeps the pick", false, 100, "LRRL", {A::Left, A::Left},
       {{1, 0}, {0, 0}}, false, 0, 2, true},
      {"a wrong key with dexterity 0 breaks it; the last pick gone ends the lock", false, 0, "LRRL",
       {A::Right, A::RotateR}, {{0, 1}, {0, 1}}, false, 0, 0, false},
      {"first edition: talent 0 keeps the pick", true, 0, "LRRL", {A::Right}, {{0, 0}}, false, 0, 2, true},
      {"first edition: talent 100 breaks it", true, 100, "LRRL", {A::Right}, {{0, 1}}, false, 0, 1, true},
      {"the progress restarts after a wrong key", false, 100, "LR", {A::Left, A::Left, A::Left, A::Right},
       {{1, 0}, {0, 0}, {1, 0}, {1, 1}}, true, 0, 2, true},
      {"characters that are no step are skipped", false, 0, "l-r ", {A::Left, A::Right}, {{1, 0}, {1, 1}}, true,
       0, 2, true},
      {"a combination without steps opens on the first key", false, 0, "xyz", {A::RotateL}, {{1, 1}}, true, 0, 2,
       true},
      {"keys that are no step count nothing", false, 0, "LRRL", {A::Forward, A::Jump, A::ActionGeneric, A::Left},
       {{-1, -1}, {-1, -1}, {-1, -1}, {1, 0}}, false, 1, 2, true},
      {"back leaves the lock", false, 0, "LRRL", {A::Left, A::Back}, {{1, 0}, {1, 0}}, false, 0, 2, false},
  };
  for (const LockRow& r : rows) {
    SCOPED_TRACE(r.what);
    start(r.firstEdition);
    ASSERT_NE(gs->lockPickId(), 0u);
    if (r.firstEdition)
      pl->setTalentValue(TALENT_PICKLOCK, r.skill);
    else
      pl->hnpc->attribute[ATR_DEXTERITY] = r.skill;
    pl->addItem(gs->lockPickId(), 2);

    Interactive chest;
    chest.pickLockStr = r.combination;
    ASSERT_TRUE(pl->setInteraction(&chest));
    ASSERT_TRUE(chest.needToLockpick(*pl));

    for (size_t i = 0; i < r.keys.size(); ++i) {
      SCOPED_TRACE(i);
      pc->onKeyPressed(r.keys[i], Vantor::KeyEvent::K_NoKey, KeyCodec::Primary);
      const bool any = var("G_PICKLOCK_RUNS") > 0;
      const std::pair<int, int> got = any ? std::pair{var("PICK_SUCCESS"), var("PICK_BROKEN")} : std::pair{-1, -1};
      EXPECT_EQ(got, r.feedback[i]);
    }
    EXPECT_EQ(chest.isLockCracked, r.cracked);
    EXPECT_EQ(pc->lockPickProgress(), r.progress);
    EXPECT_EQ(pl->itemCount(gs->lockPickId()), r.picksLeft);
    EXPECT_EQ(pl->currentInteract == &chest, r.stillAttached);
    pl->setInteraction(nullptr, true);
  }
}

TEST_F(PlayerControlLock, TheFreeCameraTakesTheKeysInstead) {
  start();
  Interactive chest;
  chest.pickLockStr = "L";
  ASSERT_TRUE(pl->setInteraction(&chest));
  cam.setDevMode(Camera::M_Free);
  pc->onKeyPressed(A::Left, Vantor::KeyEvent::K_NoKey, KeyCodec::Primary);
  EXPECT_FALSE(chest.isLockCracked);
  EXPECT_TRUE(pc->isPressed(A::Left));
  cam.setDevMode(Camera::M_Normal);
  pc->onKeyPressed(A::Left, Vantor::KeyEvent::K_NoKey, KeyCodec::Primary);
  EXPECT_TRUE(chest.isLockCracked);
  pl->setInteraction(nullptr, true);
}

TEST_F(PlayerControlLock, LadderAndObjectKeys) {
  start();
  Interactive ladder;
  ladder.vobType = int32_t(skarda::VirtualObjectType::oCMobLadder);
  ASSERT_TRUE(pl->setInteraction(&ladder));
  // On a ladder every key is only held, the weapon key included.
  pc->onKeyPressed(A::Weapon, Vantor::KeyEvent::K_NoKey, KeyCodec::Primary);
  EXPECT_TRUE(pc->isPressed(A::Weapon));
  EXPECT_EQ(kit::weaponRequests(*pc), "");
  // Back on a ladder does not leave it.
  pc->onKeyPressed(A::Back, Vantor::KeyEvent::K_NoKey, KeyCodec::Primary);
  pc->tickMove(16);
  EXPECT_EQ(pl->currentInteract, &ladder);
  pl->setInteraction(nullptr, true);

  Interactive bench;
  bench.staticState = false;
  ASSERT_TRUE(pl->setInteraction(&bench));
  pc->clearInput();
  pc->tickMove(16);
  EXPECT_EQ(pl->currentInteract, &bench) << "a moving object keeps its user";
  pc->onKeyPressed(A::Back, Vantor::KeyEvent::K_NoKey, KeyCodec::Primary);
  pc->tickMove(16);
  EXPECT_EQ(pl->currentInteract, nullptr) << "back leaves it";
}

class PlayerControlInteract : public PlayerControlFixture {};

TEST_F(PlayerControlInteract, CharactersObjectsAndItems) {
  start();
  actor.dress(*pl);
  ASSERT_TRUE(pl->setAnim(AnimationSolver::Idle));
  EXPECT_TRUE(pc->canInteract());

  // A body with nothing to take: the script says so, and the interaction counts.
  other->down = true;
  EXPECT_TRUE(pc->interact(*other));
  EXPECT_EQ(var("PLAYER_PLUNDER_IS_EMPTY_RUNS"), 1);
  EXPECT_FALSE(inv->isActive());
  // One with an item opens the loot screen.
  other->addItem(cls("ITMI_GOLD"), 3);
  EXPECT_TRUE(pc->interact(*other));
  EXPECT_EQ(inv->isOpen(), InventoryMenu::State::Ransack);
  inv->close();
  // Only while standing, sneaking, swimming or diving: not on the run.
  ASSERT_TRUE(pl->setAnim(AnimationSolver::Move));
  ASSERT_EQ(pl->bodyStateMasked(), BS_RUN);
  EXPECT_FALSE(pc->interact(*other));
  EXPECT_EQ(var("PLAYER_PLUNDER_IS_EMPTY_RUNS"), 1);
  // A standing character is talked to only from a standing kind of state.
  other->down = false;
  EXPECT_FALSE(pc->interact(*other));
  ASSERT_TRUE(pl->setAnim(AnimationSolver::Idle));
  EXPECT_TRUE(pc->interact(*other));

  // A container opens its screen, locked in lock-picking mode.
  ASSERT_TRUE(pl->setAnim(AnimationSolver::Idle));
  ASSERT_EQ(pl->bodyStateMasked(), BS_STAND);
  Interactive chest;
  chest.vobType     = int32_t(skarda::VirtualObjectType::oCMobContainer);
  chest.pickLockStr = "LR";
  EXPECT_TRUE(pc->interact(chest));
  EXPECT_EQ(inv->isOpen(), InventoryMenu::State::LockPicking);
  EXPECT_EQ(pl->currentInteract, &chest);
  inv->close();
  pl->setInteraction(nullptr, true);
  // Any other object is used.
  Interactive bench;
  EXPECT_TRUE(pc->interact(bench));
  EXPECT_EQ(pl->currentInteract, &bench);
  pl->setInteraction(nullptr, true);

  // With a weapon drawn or a busy AI nothing is started.
  pl->weaponSt = WeaponState::W1H;
  EXPECT_FALSE(pc->canInteract());
  EXPECT_FALSE(pc->interact(bench));
  EXPECT_EQ(pl->currentInteract, nullptr);
  pl->weaponSt = WeaponState::NoWeapon;
  pl->waitTime = world->tickCount() + 1000;
  EXPECT_FALSE(pc->canInteract());
  pl->waitTime = 0;

  // A player who is down answers true without acting.
  pl->down = true;
  EXPECT_TRUE(pc->interact(bench));
  EXPECT_EQ(pl->currentInteract, nullptr);
  pl->down = false;
}

TEST_F(PlayerControlInteract, TargetAndFocus) {
  start();
  pc->setTarget(other);
  EXPECT_EQ(pl->target(), other);
  // A fighter holding the action key keeps the target when the focus is lost.
  pl->weaponSt = WeaponState::W1H;
  pc->onKeyPressed(A::ActionGeneric, Vantor::KeyEvent::K_NoKey, KeyCodec::Primary);
  pc->emptyFocus();
  EXPECT_EQ(pl->target(), other);
  EXPECT_FALSE(pc->hasActionFocus());
  pc->setFocus(Focus(*other));
  EXPECT_TRUE(pc->hasActionFocus());
  pc->onKeyReleased(A::ActionGeneric, KeyCodec::Primary);
  pc->emptyFocus();
  EXPECT_EQ(pl->target(), nullptr);

  // A player who is down sees nothing.
  pc->setFocus(Focus(*other));
  pl->setTarget(other);
  pl->down = true;
  pc->tickFocus();
  EXPECT_FALSE(pc->focus());
  EXPECT_EQ(pl->target(), nullptr);
  pl->down = false;
}

TEST_F(PlayerControlInteract, NextTargetOnScreen) {
  start();
  pl->weaponSt = WeaponState::W1H;
  pl->setDirection(90);
  // Focus candidates must be within the player's sight.
  pl->hnpc->senses_range = 2000;
  // A view that shows world x / 10 m across the screen, everything 5 m ahead in front of the eye.
  Vantor::Matrix4x4 view;
  view.identity();
  view.set(0, 0, 0.001f);
  view.set(1, 1, 0.001f);
  view.set(2, 2, 0.001f);
  cam.setViewProj(view);
  const auto at = [&](float x, float z = 500) -> Npc& {
    Npc& n = npc("NPC_B");
    n.setPosition(x, 0, z);
    return n;
  };
  other->setPosition(0, 0, -5000);  // behind the eye
  Npc& farLeft  = at(-600);
  Npc& current  = at(-200);
  at(100, 6000);  // on the screen, but beyond the focus range
  Npc& right    = at(300);
  Npc& farRight = at(800);
  at(1500);  // off the screen

  pc->moveFocus(PlayerControl::ActRight);
  EXPECT_FALSE(pc->focus()) << "nothing happens without a focus character";
  pc->setFocus(Focus(current));
  pc->moveFocus(PlayerControl::ActRight);
  EXPECT_EQ(pc->focus().npc, &right) << "the nearest to the right that may be focused";
  pc->moveFocus(PlayerControl::ActRight);
  EXPECT_EQ(pc->focus().npc, &farRight);
  pc->moveFocus(PlayerControl::ActRight);
  EXPECT_EQ(pc->focus().npc, &farRight) << "nothing further right on the screen";
  pc->setFocus(Focus(current));
  pc->moveFocus(PlayerControl::ActLeft);
  EXPECT_EQ(pc->focus().npc, &farLeft);
}

}  // namespace
