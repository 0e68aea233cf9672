#include "playercontrolfixture.h"

#include <game_kit/meshes/actormodel.h>
#include <game_kit/meshes/characterfixture.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using playercontrolfixture::PlayerControlFixture;
namespace kit = playercontrolfixture::kit;
using A   = KeyCodec::Action;
using Ani = AnimationSolver::Anim;
using kit::down;

// What the pose holds when the control asked for no animation.
const std::string none = "S_HOLD";

class PlayerControlMove : public PlayerControlFixture {
 protected:
  // The player wears the actor model and stands in a held pose that no request names, so the
  // sequence on its pose after a tick is the one the control asked for, or `none`.
  void standing(Npc& n) {
    actor.dress(n);
    game_kit::holdBodyState(n, BS_STAND);
  }
  // One frame: the world's clock advances first.
  void frame(uint64_t dt) {
    world->setTickCount(world->tickCount() + dt);
    pc->tickMove(dt);
  }
  std::string lastAnim() const { return game_kit::playing(*pl); }
  // The player swings its sword in that body state. This swing loops, so that any request would
  // break it off: while it stays on the pose, the control asked for nothing.
  static void swinging(Npc& n, BodyState bs) {
    static const game_kit::ActorModel model({[] {
      game_kit::AnimSpec s = game_kit::swing("T_1HATTACKL");
      s.next               = s.name;
      return s;
    }()});
    model.dress(n);
    ASSERT_NE(n.visual.startAnimAndGet(n, "T_1HATTACKL", 0, bs), nullptr);
    ASSERT_TRUE(n.isAttackAnim());
  }
  // A model without the left side swing (nor the bare-handed one a sword would fall back on):
  // that attack cannot start.
  static const game_kit::ActorModel& withoutSideSwing() {
    static const game_kit::ActorModel model({}, {"T_1HATTACKL", "T_ATTACKL", "T_FISTATTACKL"});
    return model;
  }
};

TEST_F(PlayerControlMove, LocomotionAndTurning) {
  struct Row {
    const char* what;
    std::function<void(PlayerControlMove&)> stage;
    std::vector<kit::KeyStep> keys;
    float mouse;
    std::string anim;
    float heading;
  };
  const auto fists    = [](PlayerControlMove& f) { f.pl->setToFistMode(); };
  const auto lying    = [](PlayerControlMove& f) { game_kit::holdBodyState(*f.pl, BS_LIE); };
  const auto falling  = [](PlayerControlMove& f) { f.pl->mvAlgo.setState(MoveAlgo::Falling); };
  const auto busy     = [](PlayerControlMove& f) { f.pl->waitTime = f.world->tickCount() + 10'000; };
  const auto inState  = [](PlayerControlMove& f) { f.pl->aiState.funcIni = ScriptFn(f.cls("ITMI_GOLD")); };
  const auto dead     = [](PlayerControlMove& f) { f.pl->dead = true; };
  const auto attack   = [](PlayerControlMove& f) { swinging(*f.pl, BS_HIT); };
  // A turn plays its own sequence in place of the idle.
  const std::vector<Row> rows = {
      {"nothing held", nullptr, {}, 0, "S_RUN", 0},
      {"forward", nullptr, {down(A::Forward)}, 0, "S_RUNL", 0},
      {"back", nullptr, {down(A::Back, KeyCodec::Secondary)}, 0, "T_JUMPB", 0},
      {"forward and back", nullptr, {down(A::Forward), down(A::Back)}, 0, "S_RUN", 0},
      {"strafing wins over forward", nullptr, {down(A::Forward), down(A::Right)}, 0, "T_RUNSTRAFER", 0},
      {"strafing left", nullptr, {down(A::Left)}, 0, "T_RUNSTRAFEL", 0},
      {"turning right without a weapon: 90 degrees a second", nullptr, {down(A::RotateR)}, 0, "T_RUNTURNR",
       -9},
      {"turning left with a weapon: 180 degrees a second", fists, {down(A::RotateL)}, 0, "T_FISTRUNTURNL",
       18},
      {"fists drawn: forward", fists, {down(A::Forward)}, 0, "S_FISTRUNL", 0},
      {"both turn keys take the mouse", nullptr, {down(A::RotateL), down(A::RotateR)}, 4, "T_RUNTURNL", 4},
      {"the mouse", nullptr, {}, -7, "T_RUNTURNR", -7},
      {"the action key holds the heading", nullptr, {down(A::ActionGeneric), down(A::RotateL)}, 5, "S_RUN",
       0},
      {"lying: forward gives idle and no turn", lying, {down(A::Forward), down(A::RotateL)}, 0, "S_RUN", 0},
      {"in the air only the heading", falling, {down(A::Forward)}, 6, none, 6},
      {"a queued AI action holds everything", busy, {down(A::Forward)}, 6, none, 0},
      {"a script state holds everything", inState, {down(A::Forward)}, 6, none, 0},
      {"dead", dead, {down(A::Forward)}, 6, none, 0},
      {"an attack is not broken off by standing", attack, {}, 0, "T_1HATTACKL", 0},
      {"an attack stays while the mouse turns the player", attack, {}, 5, "T_1HATTACKL", 5},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    start();
    standing(*pl);
    pl->setDirection(0);
    if (r.stage) r.stage(*this);
    kit::play(*pc, r.keys);
    pc->onRotateMouse(r.mouse, 0);
    frame(100);
    EXPECT_EQ(lastAnim(), r.anim);
    EXPECT_NEAR(pl->rotation(), r.heading, 1e-3f);
  }
}

TEST_F(PlayerControlMove, AttacksAndBlocks) {
  // An attack or block plays on the pose and ends the tick before any locomotion animation.
  struct Row {
    const char* what;
    bool firstScheme;
    std::function<void(PlayerControlMove&)> stage;
    std::vector<kit::KeyStep> keys;
    std::string anim;
    std::string requestsAfter;
    int forwardAxis, strafeAxis;
  };
  const auto fists = [](PlayerControlMove& f) { f.pl->setToFistMode(); };
  const auto sword = [](PlayerControlMove& f) { f.arm(*f.pl, "ITMW_SWORD", WeaponState::W1H); };
  const auto swordNoSideSwing = [&](PlayerControlMove& f) {
    sword(f);
    withoutSideSwing().dress(*f.pl);
    game_kit::holdBodyState(*f.pl, BS_STAND);
  };
  const auto bow = [](PlayerControlMove& f) { f.arm(*f.pl, "ITRW_BOW", WeaponState::Bow); };
  const std::vector<Row> rows = {
      {"nothing drawn: the action key only stands", false, nullptr, {down(A::ActionGeneric)}, "S_RUN", "G", 0,
       0},
      {"fists: the action key punches", false, fists, {down(A::ActionGeneric)}, "S_FISTATTACK", "", 0, 0},
      {"sword: the action key swings", false, sword, {down(A::ActionGeneric)}, "S_1HATTACK", "", 0, 0},
      {"sword: walking into the swing keeps walking", false, sword, {down(A::Forward), down(A::ActionGeneric)},
       "S_1HATTACK", "", 1, 0},
      {"first scheme: forward with the action key swings and stops", true, sword,
       {down(A::ActionGeneric), down(A::Forward)}, "S_1HATTACK", "G", 0, 0},
      {"sword: a side attack ends the strafe", false, sword, {down(A::Left), down(A::ActionLeft)},
       "T_1HATTACKL", "", 0, 0},
      {"sword: a side attack that cannot start keeps strafing", false, swordNoSideSwing,
       {down(A::Left), down(A::ActionLeft)}, none, "", 0, -1},
      {"sword: parade stays raised", false, sword, {down(A::Parade)}, "T_1HPARADE_0", "B", 0, 0},
      {"fists: parade blocks", false, fists, {down(A::Parade)}, "T_FISTPARADE_0", "B", 0, 0},
      {"fists: a side request ends the tick without a block", false, fists, {down(A::ActionRight)}, none, "R",
       0, 0},
      {"bow without arrows: the shot is asked for while the key is held", false, bow,
       {down(A::ActionGeneric)}, none, "F", 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    start(false, r.firstScheme);
    standing(*pl);
    if (r.stage) r.stage(*this);
    kit::play(*pc, r.keys);
    frame(16);
    EXPECT_EQ(lastAnim(), r.anim);
    EXPECT_EQ(kit::focusRequests(*pc), r.requestsAfter);
    EXPECT_EQ(pc->movementStatus().forwardBackward.value(), r.forwardAxis);
    EXPECT_EQ(pc->movementStatus().strafeRightLeft.value(), r.strafeAxis);
  }
}

TEST_F(PlayerControlMove, WeaponRequestsInTheTick) {
  start();
  standing(*pl);
  const auto press = [&](A a) { pc->onKeyPressed(a, Vantor::KeyEvent::K_NoKey, KeyCodec::Primary); };

  // A bow request without a bow is dropped.
  press(A::WeaponBow);
  frame(16);
  EXPECT_EQ(kit::weaponRequests(*pc), "");
  // An empty spell slot drops its request too.
  press(A::WeaponMage6);
  frame(16);
  EXPECT_EQ(kit::weaponRequests(*pc), "");
  EXPECT_EQ(pc->lastWeapon(), PlayerControl::WeaponMele);

  // A spell in its slot becomes the last weapon, whether or not the model could draw it.
  rune(*pl, 6, false);
  press(A::WeaponMage6);
  frame(16);
  EXPECT_EQ(pc->lastWeapon(), PlayerControl::Weapon6);
  pc->clearInput();
  pl->weaponSt = WeaponState::NoWeapon;
  // The weapon key draws that spell again while the slot holds it...
  press(A::Weapon);
  EXPECT_EQ(kit::weaponRequests(*pc), "6");
  pc->clearInput();
  // ...else the bow when one is equipped, else the melee weapon.
  pl->invent.unequip(pl->invent.numberedSlot(3), *pl);
  ASSERT_EQ(pl->invent.numberedSlot(3), nullptr);
  press(A::Weapon);
  EXPECT_EQ(kit::weaponRequests(*pc), "mele");
  pc->clearInput();
  rune(*pl, 6, false);
  press(A::WeaponMage6);
  frame(16);
  pc->clearInput();
  pl->weaponSt = WeaponState::NoWeapon;
  pl->invent.unequip(pl->invent.numberedSlot(3), *pl);
  arm(*pl, "ITRW_BOW", WeaponState::NoWeapon);
  press(A::Weapon);
  EXPECT_EQ(kit::weaponRequests(*pc), "bow");
  EXPECT_EQ(pc->lastWeapon(), PlayerControl::WeaponBow);

  // Nothing is carried out while the character cannot switch weapons.
  pc->clearInput();
  game_kit::holdBodyState(*pl, BS_CLIMB);
  press(A::WeaponBow);
  press(A::WeaponMage4);
  frame(16);
  EXPECT_EQ(kit::weaponRequests(*pc), "bow 4");
}

TEST_F(PlayerControlMove, FinishableTargetRaisesTheKill) {
  for (bool firstScheme : {false, true}) {
    SCOPED_TRACE(firstScheme);
    start(false, firstScheme);
    arm(*pl, "ITMW_SWORD", WeaponState::W1H);
    pl->setTarget(other);
    other->down = true;
    if (firstScheme)
      kit::play(*pc, {down(A::ActionGeneric), down(A::Forward)});
    else
      kit::play(*pc, {down(A::ActionGeneric)});
    EXPECT_EQ(kit::focusRequests(*pc), firstScheme ? "GK" : "K");
    // A conscious target is no finishing request.
    pc->clearInput();
    other->down = false;
    if (firstScheme)
      kit::play(*pc, {down(A::ActionGeneric), down(A::Forward)});
    else
      kit::play(*pc, {down(A::ActionGeneric)});
    EXPECT_EQ(kit::focusRequests(*pc), firstScheme ? "FG" : "F");
  }
}

TEST_F(PlayerControlMove, TurnAnimationTiming) {
  start();
  standing(*pl);
  struct Step {
    const char* what;
    uint64_t dt;
    float mouse;
    bool turnKey;
    int want;
  };
  // The clock starts at 10000 and advances before each tick.
  const std::vector<Step> steps = {
      {"fast mouse turning sets it at once", 100, 10, false, -1},
      {"still: kept until 100 ms after the change", 50, 0, false, -1},
      {"still at the smoothing time: stopped", 50, 0, false, 0},
      {"fast turning the other way waits for the smoothing", 50, -10, false, 0},
      {"and switches once it passed", 50, -10, false, 1},
      {"the same animation is renewed at once", 10, -1, false, 1},
      {"slow turning stops it after the smoothing", 100, 1, false, 0},
      {"a held turn key sets it at once", 10, 0, true, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.turnKey) pc->onKeyPressed(A::RotateR, Vantor::KeyEvent::K_NoKey, KeyCodec::Primary);
    pc->onRotateMouse(s.mouse, 0);
    frame(s.dt);
    EXPECT_EQ(pc->turnAnimation(), s.want);
  }
}

TEST_F(PlayerControlMove, RunLeanFollowsTheCamera) {
  struct Row {
    const char* what;
    float azimuth;
    std::vector<kit::KeyStep> keys;
    WalkBit walk;
    BodyState body;
    float goal1, lean1, goal2, lean2;
  };
  // The goal moves halfway per 100 ms tick (5 per second); the lean at most 3.5 degrees per tick.
  // The step back is a run in either walk mode.
  const std::vector<Row> rows = {
      {"running, the camera turned far right", 30, {down(A::Forward)}, WM_Run, BS_RUN, 7.25f, 3.5f, 10.875f,
       7.f},
      {"running, the camera turned left", -100, {down(A::Forward)}, WM_Run, BS_RUN, -7.25f, -3.5f, -10.875f,
       -7.f},
      {"running, a small turn", 4, {down(A::Forward)}, WM_Run, BS_RUN, 2.f, 2.f, 3.f, 3.f},
      {"a step back leans as well", 30, {down(A::Back)}, WM_Run, BS_RUN, 7.25f, 3.5f, 10.875f, 7.f},
      {"walking leans nothing", 30, {down(A::Forward)}, WM_Walk, BS_WALK, 0, 0, 0, 0},
      {"a step back in the walk mode leans nothing", 30, {down(A::Back)}, WM_Walk, BS_RUN, 0, 0, 0, 0},
      {"standing leans nothing", 30, {}, WM_Run, BS_STAND, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    start();
    standing(*pl);
    pl->setWalkMode(r.walk);
    kit::play(*pc, r.keys);
    // The azimuth is the spin's heading against the eye's.
    cam.setAngles({0, 20});
    cam.setSpin({0, 20 + r.azimuth});
    frame(100);
    EXPECT_EQ(pl->bodyStateMasked(), r.body);
    EXPECT_NEAR(pc->runAngleGoal(), r.goal1, 1e-3f);
    EXPECT_NEAR(pl->runAng, r.lean1, 1e-3f);
    frame(100);
    EXPECT_NEAR(pc->runAngleGoal(), r.goal2, 1e-3f);
    EXPECT_NEAR(pl->runAng, r.lean2, 1e-3f);
  }
}

TEST_F(PlayerControlMove, AutoRotationTowardsTheTarget) {
  start();
  standing(*pl);
  pl->weaponSt = WeaponState::W1H;
  other->setPosition(0, 0, 500);
  pl->setTarget(other);
  pl->setDirection(0);
  // The first scheme's action key alone raises the generic request, which turns to the target.
  Morrak::settingsSetI("GAME", "USEMORRAK1CONTROLS", 1);
  pc->onKeyPressed(A::ActionGeneric, Vantor::KeyEvent::K_NoKey, KeyCodec::Primary);
  ASSERT_EQ(kit::focusRequests(*pc), "G");
  const float before = std::abs(90.f - pl->rotation());
  frame(100);
  EXPECT_LT(std::abs(90.f - pl->rotation()), before);

  // Without a weapon the target is dropped instead.
  pl->weaponSt = WeaponState::NoWeapon;
  frame(100);
  EXPECT_EQ(pl->target(), nullptr);
}

TEST_F(PlayerControlMove, JumpKey) {
  struct Row {
    const char* what;
    std::function<void(Npc&)> stage;
    std::string anim;
  };
  const std::vector<Row> rows = {
      {"standing on open ground jumps", [](Npc&) {}, "S_JUMP"},
      {"in a jump's body state the key gives idle", [](Npc& n) { game_kit::holdBodyState(n, BS_JUMP); },
       "S_RUN"},
      {"in the jump itself only the heading changes", [](Npc& n) { n.mvAlgo.setState(MoveAlgo::Jump); },
       none},
      {"diving swims on",
       [](Npc& n) {
         n.mvAlgo.setState(MoveAlgo::Dive);
         game_kit::holdBodyState(n, BS_DIVE);
       },
       "S_DIVEF"},
      {"running jumps", [](Npc& n) { ASSERT_TRUE(n.setAnim(Ani::Move)); }, "S_JUMP"},
      {"running while attacking does not jump", [](Npc& n) { swinging(n, BS_RUN); }, "S_RUN"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    start();
    standing(*pl);
    r.stage(*pl);
    pc->onKeyPressed(A::Jump, Vantor::KeyEvent::K_NoKey, KeyCodec::Primary);
    frame(16);
    EXPECT_EQ(lastAnim(), r.anim);
  }
}

TEST_F(PlayerControlMove, FreeCameraTakesTheKeys) {
  start();
  standing(*pl);
  cam.setDevMode(Camera::M_Free);
  struct Row {
    const char* what;
    std::vector<kit::KeyStep> keys;
    float dx, dz;
  };
  // The eye looks along +x: forward is +x, left is -z.
  const std::vector<Row> rows = {
      {"forward", {down(A::Forward)}, 16, 0},
      {"back", {down(A::Back)}, -16, 0},
      {"forward and back cancel", {down(A::Forward), down(A::Back)}, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    pc->clearInput();
    cam.origin = {};
    kit::play(*pc, r.keys);
    pc->onRotateMouse(30, 0);
    frame(16);
    EXPECT_NEAR(cam.origin.x, r.dx, 1e-3f);
    EXPECT_NEAR(cam.origin.z, r.dz, 1e-3f);
    EXPECT_EQ(lastAnim(), none) << "the player stands still";
    EXPECT_EQ(pl->rotation(), 0.f);
    EXPECT_EQ(pc->rotMouse, 0.f) << "the mouse turn is dropped";
  }
  // Turning keys with the jump key held strafe instead of turning.
  pc->clearInput();
  cam.origin = {};
  kit::play(*pc, {down(A::Jump), down(A::RotateL)});
  frame(16);
  EXPECT_NE(cam.origin, Vantor::Vec3()) << "moved sideways";
}

TEST_F(PlayerControlMove, CutsceneAndLookBack) {
  start();
  actor.dress(*pl);
  pc->onKeyPressed(A::LookBack, Vantor::KeyEvent::K_NoKey, KeyCodec::Primary);
  pc->onKeyPressed(A::K_Del, Vantor::KeyEvent::K_Return, KeyCodec::Primary);
  EXPECT_TRUE(pc->isPressed(A::K_ENTER));
  frame(16);
  EXPECT_FALSE(pc->isPressed(A::K_ENTER)) << "used up by the tick";
  EXPECT_TRUE(pc->isPressed(A::LookBack));
  EXPECT_TRUE(pc->isPressed(A::K_Del));
}

}  // namespace
