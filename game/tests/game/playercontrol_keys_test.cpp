/*
 * Feeds key presses and releases to PlayerControl and compares what comes out: combat requests,
 * weapon requests, held keys, walk mode, camera or the player's position. The tables stage a
 * weapon or pose first and then play the keys, because the same key asks for something else once a
 * sword, bow or spell is drawn. The two control schemes, chosen by the edition and a setting, are
 * run through similar tables. Settings and developer mode are global, so tests set what they
 * depend on, and input is cleared or the fixture restarted between rows.
 */
#include "playercontrolfixture.h"

#include "morrak.h"

#include <functional>
#include <vector>

namespace {

using playercontrolfixture::PlayerControlFixture;
namespace kit = playercontrolfixture::kit;
using A  = KeyCodec::Action;
using PC = PlayerControl;
using kit::down;
using kit::up;

// An empty subclass gives these tests their own suite name while they share the common fixture.
class PlayerControlKeys : public PlayerControlFixture {};

// One row of a key table. The request string describes the state after the last key and is no
// history: with a sword in the second scheme, the action key alone gives "F", and adding the right
// side key turns that into "RG". The letters do not follow the order of the presses either. A null
// stage leaves the player standing with empty hands.
struct PressRow {
  const char* what;
  std::function<void(PlayerControlKeys&)> stage;
  std::vector<kit::KeyStep> keys;
  std::string requests;
  std::vector<A> held;
  std::vector<A> notHeld = {};
};

// Each row starts from a standing player with nothing drawn.
void runPressRows(PlayerControlKeys& f, bool firstScheme, const std::vector<PressRow>& rows) {
  f.actor.dress(*f.pl);
  for (const PressRow& r : rows) {
    SCOPED_TRACE(r.what);
    // All rows use the same control object, so keys and requests of the previous row must go
    // first. Weapon and pose are reset for the same reason, as a row may have left the player
    // running.
    f.pc->clearInput();
    f.pl->weaponSt = WeaponState::NoWeapon;
    ASSERT_TRUE(f.pl->setAnim(AnimationSolver::Idle));
    ASSERT_EQ(f.pl->bodyStateMasked(), BS_STAND);
    // Staging comes after the reset, otherwise the reset would undo the weapon or the run it sets
    // up.
    if (r.stage) r.stage(f);
    // Guards the whole table: under the wrong scheme the expected strings would mean nothing. A
    // failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_EQ(f.pc->isQ2Controls(), !firstScheme);
    kit::play(*f.pc, r.keys);
    EXPECT_EQ(kit::focusRequests(*f.pc), r.requests);
    for (A a : r.held) EXPECT_TRUE(f.pc->isPressed(a)) << int(a);
    for (A a : r.notHeld) EXPECT_FALSE(f.pc->isPressed(a)) << int(a);
  }
}

// Captures the state by value because the returned function runs long after this call has ended.
// It sets the weapon state directly, without playing a draw animation.
auto drawn(WeaponState ws) {
  return [ws](PlayerControlKeys& f) { f.pl->weaponSt = ws; };
}

// The player runs: its pose plays the run forward.
void running(PlayerControlKeys& f) {
  // ASSERT needs a function that returns void, and a failure here ends only this helper, not the
  // row that called it.
  ASSERT_TRUE(f.pl->setAnim(AnimationSolver::Move));
  ASSERT_EQ(f.pl->bodyStateMasked(), BS_RUN);
}

TEST_F(PlayerControlKeys, SecondSchemeCombatRequests) {
  start();
  // In this scheme the action key alone depends on weapon and movement: "G" with empty hands, "F"
  // with a sword, "M" while walking forward. Pressing back as well, even through the other
  // binding, brings "G" back. Parade and side attacks have keys of their own.
  const std::vector<PressRow> rows = {
      {"action key without weapon", nullptr, {down(A::ActionGeneric)}, "G", {A::ActionGeneric}},
      {"action key while walking, no weapon", nullptr, {down(A::Forward), down(A::ActionGeneric)}, "M", {A::Forward}},
      {"a back key of the other binding keeps it generic",
       nullptr,
       {down(A::Forward), down(A::Back, KeyCodec::Secondary), down(A::ActionGeneric)},
       "G",
       {A::ActionGeneric}},
      {"sword: action key attacks", drawn(WeaponState::W1H), {down(A::ActionGeneric)}, "F", {A::ActionGeneric}},
      {"sword: action key while walking", drawn(WeaponState::W1H), {down(A::Forward), down(A::ActionGeneric)}, "M", {}},
      {"sword: parade", drawn(WeaponState::W2H), {down(A::Parade)}, "B", {A::Parade}},
      {"bow: parade is only held", drawn(WeaponState::Bow), {down(A::Parade)}, "", {A::Parade}},
      {"sword: side attack", drawn(WeaponState::W1H), {down(A::ActionLeft)}, "L", {A::ActionLeft}},
      {"sword: side attack with the action key held",
       drawn(WeaponState::W1H),
       {down(A::ActionGeneric), down(A::ActionRight)},
       "RG",
       {A::ActionRight}},
      {"sword: no side attack while running",
       [](PlayerControlKeys& f) {
         // The sword is needed as well as the run: standing with a sword, a side key does make its
         // request, so the empty result here comes from running. The key still counts as held.
         f.pl->weaponSt = WeaponState::W1H;
         running(f);
       },
       {down(A::ActionRight)},
       "",
       {A::ActionRight}},
      {"the first scheme's forward request is not made",
       drawn(WeaponState::W1H),
       {down(A::ActionGeneric), down(A::Forward)},
       "F",
       {A::Forward}},
  };
  runPressRows(*this, false, rows);
}

TEST_F(PlayerControlKeys, FirstSchemeCombatRequests) {
  // The second edition's data with the first edition's controls chosen in the settings.
  start(false, true);
  // Here the action key is a modifier. Alone it gives "G" even with a sword drawn, and together
  // with a direction key it adds that direction's letter: "FG", "BG", "LG" or "RG". Blocking and
  // side attacks appear only with a melee weapon or fists in these rows, while forward works with
  // empty hands too.
  const std::vector<PressRow> rows = {
      {"forward with the action key", nullptr, {down(A::ActionGeneric), down(A::Forward)}, "FG", {A::Forward}},
      {"forward alone walks", nullptr, {down(A::Forward)}, "", {A::Forward}},
      {"action key alone", drawn(WeaponState::W1H), {down(A::ActionGeneric)}, "G", {A::ActionGeneric}},
      {"back with the action key blocks with melee",
       drawn(WeaponState::W1H),
       {down(A::ActionGeneric), down(A::Back)},
       "BG",
       {A::Back}},
      {"back with the action key and nothing drawn", nullptr, {down(A::ActionGeneric), down(A::Back)}, "G", {A::Back}},
      {"turning with the action key is a side attack",
       drawn(WeaponState::Fist),
       {down(A::ActionGeneric), down(A::RotateL)},
       "LG",
       {A::RotateL}},
      {"strafing right with the action key", drawn(WeaponState::W2H), {down(A::ActionGeneric), down(A::Right)}, "RG", {}},
      {"no side attack while running",
       [](PlayerControlKeys& f) {
         // The row before makes the side attack with the same weapon while standing; running
         // leaves only the "G" of the action key.
         f.pl->weaponSt = WeaponState::W2H;
         running(f);
       },
       {down(A::ActionGeneric), down(A::Right)},
       "G",
       {A::Right}},
      {"the second scheme's side key does nothing", drawn(WeaponState::W1H), {down(A::ActionLeft)}, "", {A::ActionLeft}},
  };
  runPressRows(*this, true, rows);

  // The scheme follows the setting when it changes.
  Morrak::settingsSetI("GAME", "USEMORRAK1CONTROLS", 0);
  // There is no new start() in between, so the same control object has to pick up the changed
  // setting by itself.
  EXPECT_TRUE(pc->isQ2Controls());
}

TEST_F(PlayerControlKeys, FirstEditionNeverUsesTheSecondScheme) {
  // The second argument does not ask for the first scheme, yet the first edition uses it
  // regardless. The same two keys then give the same "FG" as in the table above.
  start(true, false);
  EXPECT_FALSE(pc->isQ2Controls());
  kit::play(*pc, {down(A::ActionGeneric), down(A::Forward)});
  EXPECT_EQ(kit::focusRequests(*pc), "FG");
}

TEST_F(PlayerControlKeys, WeaponKeys) {
  start();
  // The request is compared as text: "close" to put the weapon away, a word for the kind to draw,
  // or the number of a spell slot.
  struct Row {
    const char* what;
    std::function<void(PlayerControlKeys&)> stage;
    A key;
    std::string requests;
    PC::WeaponAction last;
  };
  // A key for the kind already drawn closes it, and another kind's key switches. Fists count as
  // melee and a crossbow as a bow, while the general weapon key closes whatever is out, a spell
  // included. Spell keys compare the slot as well: with slot 5 active, key 5 closes, but with slot
  // 3 active it asks for "5".
  const std::vector<Row> rows = {
      {"weapon key, nothing drawn", nullptr, A::Weapon, "mele", PC::WeaponMele},
      {"weapon key, sword drawn", drawn(WeaponState::W1H), A::Weapon, "close", PC::WeaponMele},
      {"weapon key, spell drawn", drawn(WeaponState::Mage), A::Weapon, "close", PC::WeaponMele},
      {"melee key, fists drawn", drawn(WeaponState::Fist), A::WeaponMele, "close", PC::WeaponMele},
      {"melee key, bow drawn", drawn(WeaponState::Bow), A::WeaponMele, "mele", PC::WeaponMele},
      {"bow key, crossbow drawn", drawn(WeaponState::CBow), A::WeaponBow, "close", PC::WeaponMele},
      {"bow key, sword drawn", drawn(WeaponState::W2H), A::WeaponBow, "bow", PC::WeaponMele},
      {"spell key of the active slot", [](PlayerControlKeys& f) { f.rune(*f.pl, 5, true); }, A::WeaponMage5, "close",
       PC::WeaponMele},
      {"spell key of another slot", [](PlayerControlKeys& f) { f.rune(*f.pl, 3, true); }, A::WeaponMage5, "5",
       PC::WeaponMele},
      {"spell key, nothing drawn", nullptr, A::WeaponMage10, "10", PC::WeaponMele},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // A full restart per row, not just cleared input, because staging a rune changes the player's
    // equipment.
    start();
    if (r.stage) r.stage(*this);
    pc->onKeyPressed(r.key, Vantor::KeyEvent::K_NoKey, KeyCodec::Primary);
    EXPECT_EQ(kit::weaponRequests(*pc), r.requests);
    // The value is the same in all rows, bow and spell keys included: a press only files a request
    // and does not yet change the last weapon.
    EXPECT_EQ(pc->lastWeapon(), r.last);
    EXPECT_FALSE(pc->isPressed(r.key)) << "a weapon key is no held key";
  }
}

TEST_F(PlayerControlKeys, TogglesAndPlainKeys) {
  start();
  // Each press flips the mode once, whichever binding it comes from, so the second press through
  // the other binding returns to running.
  pc->onKeyPressed(A::Walk, Vantor::KeyEvent::K_NoKey, KeyCodec::Primary);
  EXPECT_EQ(pl->walkMode(), WM_Walk);
  EXPECT_FALSE(pc->isPressed(A::Walk));
  pc->onKeyPressed(A::Walk, Vantor::KeyEvent::K_NoKey, KeyCodec::Secondary);
  EXPECT_EQ(pl->walkMode(), WM_Run);

  pc->onKeyPressed(A::Sneak, Vantor::KeyEvent::K_NoKey, KeyCodec::Primary);
  EXPECT_EQ(pl->walkMode(), WM_Run) << "without the sneak talent";
  // The talent is what makes the difference: the same key press did nothing just above.
  pl->setTalentSkill(TALENT_SNEAK, 1);
  pc->onKeyPressed(A::Sneak, Vantor::KeyEvent::K_NoKey, KeyCodec::Primary);
  EXPECT_EQ(pl->walkMode(), WM_Sneak);

  pc->onKeyPressed(A::FirstPerson, Vantor::KeyEvent::K_NoKey, KeyCodec::Primary);
  EXPECT_TRUE(cam.isFirstPerson());
  EXPECT_FALSE(pc->isPressed(A::FirstPerson));
  pc->onKeyPressed(A::FirstPerson, Vantor::KeyEvent::K_NoKey, KeyCodec::Primary);
  EXPECT_FALSE(cam.isFirstPerson());

  // The Return key also ends a transformation.
  pc->onKeyPressed(A::Idle, Vantor::KeyEvent::K_Return, KeyCodec::Primary);
  // One press fills two entries here: the action bound to the key, and K_ENTER because of the key
  // code itself.
  EXPECT_TRUE(pc->isPressed(A::K_ENTER));
  EXPECT_TRUE(pc->isPressed(A::Idle));

  // The axes by binding.
  pc->onKeyPressed(A::RotateL, Vantor::KeyEvent::K_NoKey, KeyCodec::Secondary);
  EXPECT_TRUE(pc->isPressed(A::RotateL, KeyCodec::Secondary));
  EXPECT_FALSE(pc->isPressed(A::RotateL, KeyCodec::Primary));
  // Left counts -1 and right +1, summed over both bindings. Left on one and right on the other
  // cancel to 0, and releasing left leaves +1.
  EXPECT_EQ(pc->movementStatus().turnRightLeft.value(), -1);
  pc->onKeyPressed(A::RotateR, Vantor::KeyEvent::K_NoKey, KeyCodec::Primary);
  EXPECT_EQ(pc->movementStatus().turnRightLeft.value(), 0);
  pc->onKeyReleased(A::RotateL, KeyCodec::Secondary);
  EXPECT_EQ(pc->movementStatus().turnRightLeft.value(), 1);

  // Out-of-range actions and bindings are dropped.
  pc->onKeyPressed(A::Last, Vantor::KeyEvent::K_NoKey, KeyCodec::Primary);
  pc->onKeyPressed(A::Forward, Vantor::KeyEvent::K_NoKey, KeyCodec::Mapping(7));
  // Forward itself is a valid action; only the binding 7 makes the press invalid.
  EXPECT_FALSE(pc->isPressed(A::Forward));

  pc->clearInput();
  // Walks through every action value below Last, so a key that clearInput forgets would show up
  // with its number.
  for (uint8_t a = 0; a < A::Last; ++a) EXPECT_FALSE(pc->isPressed(A(a))) << int(a);
}

TEST_F(PlayerControlKeys, DeveloperKeysOnlyInDeveloperMode) {
  start();
  // The target is set beforehand because K_O hands control to the player's target. With developer
  // mode off the key is merely held and the player stays the same.
  pl->setTarget(other);
  Morrak::setDevModeEnabled(false);
  pc->onKeyPressed(A::K_O, Vantor::KeyEvent::K_NoKey, KeyCodec::Primary);
  EXPECT_TRUE(pc->isPressed(A::K_O));
  EXPECT_EQ(world->player(), pl);
  pc->onKeyPressed(A::K_F8, Vantor::KeyEvent::K_NoKey, KeyCodec::Primary);
  pc->onKeyPressed(A::K_K, Vantor::KeyEvent::K_NoKey, KeyCodec::Primary);
  // 5 lies far below the full 100, so a refill by the tick could not go unnoticed. Both flying
  // keys are held at this point, and still nothing may change.
  pl->hnpc->attribute[ATR_HITPOINTS] = 5;
  pc->tickMove(100);
  EXPECT_EQ(pl->position(), Vantor::Vec3());
  EXPECT_EQ(pl->attribute(ATR_HITPOINTS), 5);

  Morrak::setDevModeEnabled(true);
  // The keys pressed while the mode was off are still held and would otherwise mix into the next
  // tick.
  pc->clearInput();
  pc->onKeyPressed(A::K_F8, Vantor::KeyEvent::K_NoKey, KeyCodec::Primary);
  pl->setDirection(0);
  // 100 ms is a tenth of a second, so the speeds give 600 ahead and 480 up. This key also refills
  // the health from 5 to 100.
  pc->tickMove(100);
  // Heading 0 flies along +x: 6000 cm/s ahead and 4800 cm/s up.
  EXPECT_NEAR(pl->position().x, 600.f, 0.01f);
  EXPECT_NEAR(pl->position().y, 480.f, 0.01f);
  EXPECT_NEAR(pl->position().z, 0.f, 0.01f);
  EXPECT_EQ(pl->attribute(ATR_HITPOINTS), 100);

  // K_F8 has to be released first, or its climb and refill would hide that K_K does neither.
  pc->onKeyReleased(A::K_F8, KeyCodec::Primary);
  pc->onKeyPressed(A::K_K, Vantor::KeyEvent::K_NoKey, KeyCodec::Primary);
  pl->hnpc->attribute[ATR_HITPOINTS] = 5;
  // At 90 degrees the flight goes along z. The height of 480 is left over from the previous flight
  // and must not change.
  pl->setDirection(90);
  pc->tickMove(100);
  EXPECT_NEAR(pl->position().z, 600.f, 0.01f);
  EXPECT_NEAR(pl->position().y, 480.f, 0.01f) << "no climb";
  EXPECT_EQ(pl->attribute(ATR_HITPOINTS), 5) << "no refill";

  pc->onKeyPressed(A::K_O, Vantor::KeyEvent::K_NoKey, KeyCodec::Primary);
  EXPECT_EQ(world->player(), other);
  // Developer mode is global and would otherwise stay on for the tests that run after this one.
  Morrak::setDevModeEnabled(false);
}

TEST_F(PlayerControlKeys, ReleaseKeepsAimingAndCallsHotKeys) {
  start();
  Morrak::settingsSetI("GAME", "usePotionKeys", 1);
  struct Row {
    const char* what;
    bool firstScheme;
    WeaponState ws;
    std::vector<kit::KeyStep> keys;
    std::string requests;
  };
  // With a bow, crossbow or spell, releasing an unrelated key such as heal or map keeps the "F",
  // so the shot is not lost; with a sword the same release clears it. Releasing the action key
  // itself ends the request even with a bow. In the first scheme, letting go of forward keeps "FG"
  // for the crossbow but clears it for a spell.
  const std::vector<Row> rows = {
      {"heal key up while a bow is drawn", false, WeaponState::Bow, {down(A::ActionGeneric), down(A::Heal), up(A::Heal)},
       "F"},
      {"heal key up while a sword is drawn", false, WeaponState::W1H, {down(A::ActionGeneric), down(A::Heal), up(A::Heal)},
       ""},
      {"action key up while a bow is drawn", false, WeaponState::Bow, {down(A::ActionGeneric), up(A::ActionGeneric)},
       ""},
      {"map key up while casting", false, WeaponState::Mage, {down(A::ActionGeneric), down(A::Map), up(A::Map)}, "F"},
      {"first scheme: forward up while casting", true, WeaponState::Mage,
       {down(A::ActionGeneric), down(A::Forward), up(A::Forward)}, ""},
      {"first scheme: forward up while aiming", true, WeaponState::CBow,
       {down(A::ActionGeneric), down(A::Forward), up(A::Forward)}, "FG"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Morrak::settingsSetI("GAME", "USEMORRAK1CONTROLS", r.firstScheme ? 1 : 0);
    // Needed because a row may end with a request still standing, such as the kept "F" of the
    // first one.
    pc->clearInput();
    pl->weaponSt = r.ws;
    kit::play(*pc, r.keys);
    EXPECT_EQ(kit::focusRequests(*pc), r.requests);
  }
  // The script counters add up over all rows, as start() is not called again: heal is released in
  // two rows, map in one and potion in none.
  EXPECT_EQ(var("PLAYER_HOTKEY_LAME_HEAL_RUNS"), 2);
  EXPECT_EQ(var("PLAYER_HOTKEY_SCREEN_MAP_RUNS"), 1);
  EXPECT_EQ(var("PLAYER_HOTKEY_LAME_POTION_RUNS"), 0);
  // A press with its release runs the script once, not once for each half.
  kit::play(*pc, {down(A::Potion), up(A::Potion)});
  EXPECT_EQ(var("PLAYER_HOTKEY_LAME_POTION_RUNS"), 1);
  EXPECT_FALSE(pc->isPressed(A::Potion));
}

TEST_F(PlayerControlKeys, WithoutPlayerOrDuringACutscene) {
  start();
  // A world without a player: the first scheme's forward request still works, releases clear.
  World empty("EMPTY.ZEN");
  // The control now refers to a local world, so it must be bound to something else before this
  // test ends; the last binding below does that.
  pc->bindContext(&empty, &cam);
  Morrak::settingsSetI("GAME", "USEMORRAK1CONTROLS", 1);
  kit::play(*pc, {down(A::ActionGeneric), down(A::Forward)});
  EXPECT_EQ(kit::focusRequests(*pc), "FG");
  EXPECT_TRUE(pc->isPressed(A::Forward, KeyCodec::Primary));
  // Heal was never pressed here. Its release alone drops the standing "FG", as there is no player
  // whose drawn bow could keep it.
  kit::play(*pc, {up(A::Heal)});
  EXPECT_EQ(kit::focusRequests(*pc), "");

  // Without a player the free camera flies, whatever its mode.
  cam.setDevMode(Camera::M_Free);
  const Vantor::Vec3 before = cam.origin;
  EXPECT_TRUE(pc->tickMove(100));
  EXPECT_NE(cam.origin, before);

  // Without a world the tick does nothing.
  pc->bindContext(nullptr, &cam);
  // The free camera is still bound and in the mode that moved it a moment ago, so it is the
  // absence of a world that makes the tick return false.
  EXPECT_FALSE(pc->tickMove(100));
}

}  // namespace
