#include "playercontrolfixture.h"

#include "graphics/mesh/animation.h"

#include <game_kit/meshes/characterfixture.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

using playercontrolfixture::PlayerControlFixture;
namespace kit = playercontrolfixture::kit;
using A   = KeyCodec::Action;
using Ani = AnimationSolver::Anim;
using kit::down;

class PlayerControlMove : public PlayerControlFixture {
 protected:
  // Every animation request is recorded and starts a short sequence.
  void recordAnimations(Npc& n) {
    sq                 = std::make_shared<Animation::Sequence>();
    sq->data           = std::make_shared<Animation::AnimData>();
    sq->data->fpsRate  = 25;
    sq->data->numFrames = 5;
    n.startSequence    = [p = sq.get()](Ani) { return p; };
    n.animRequests.clear();
  }
  // One frame: the world's clock advances first.
  void frame(uint64_t dt) {
    world->setTickCount(world->tickCount() + dt);
    pc->tickMove(dt);
  }
  Ani lastAnim() const { return pl->animRequests.empty() ? Ani::NoAnim : pl->animRequests.back(); }
  // The player's model swings: its pose plays an attack.
  static void swinging(Npc& n) {
    static const game_kit::PoseModel model({game_kit::swing("T_1HATTACKL")},
                                           game_kit::namedHierarchy(game_kit::characterNodes()));
    n.setVisual(model.skeleton());
    ASSERT_NE(n.visual.startAnimAndGet(n, "T_1HATTACKL", 0, BS_NONE), nullptr);
  }

  std::shared_ptr<Animation::Sequence> sq;
};

TEST_F(PlayerControlMove, LocomotionAndTurning) {
  struct Row {
    const char* what;
    std::function<void(PlayerControlMove&)> stage;
    std::vector<kit::KeyStep> keys;
    float mouse;
    Ani anim;
    float heading;
  };
  const auto drawn = [](WeaponState ws) { return [ws](PlayerControlMove& f) { f.pl->weaponSt = ws; }; };
  const std::vector<Row> rows = {
      {"nothing held", nullptr, {}, 0, Ani::Idle, 0},
      {"forward", nullptr, {down(A::Forward)}, 0, Ani::Move, 0},
      {"back", nullptr, {down(A::Back, KeyCodec::Secondary)}, 0, Ani::MoveBack, 0},
      {"forward and back", nullptr, {down(A::Forward), down(A::Back)}, 0, Ani::Idle, 0},
      {"strafing wins over forward", nullptr, {down(A::Forward), down(A::Right)}, 0, Ani::MoveR, 0},
      {"strafing left", nullptr, {down(A::Left)}, 0, Ani::MoveL, 0},
      {"turning right without a weapon: 90 degrees a second", nullptr, {down(A::RotateR)}, 0, Ani::Idle, -9},
      {"turning left with a weapon: 180 degrees a second", drawn(WeaponState::Fist), {down(A::RotateL)}, 0,
       Ani::Idle, 18},
      {"both turn keys take the mouse", nullptr, {down(A::RotateL), down(A::RotateR)}, 4, Ani::Idle, 4},
      {"the mouse", nullptr, {}, -7, Ani::Idle, -7},
      {"the action key holds the heading", nullptr, {down(A::ActionGeneric), down(A::RotateL)}, 5, Ani::Idle, 0},
      {"lying: forward gives idle and no turn",
       [](PlayerControlMove& f) { f.pl->bodySt = BodyState(BS_LIE); }, {down(A::Forward), down(A::RotateL)}, 0,
       Ani::Idle, 0},
      {"in the air only the heading", [](PlayerControlMove& f) { f.pl->mvAlgo.setState(MoveAlgo::Falling); },
       {down(A::Forward)}, 6, Ani::NoAnim, 6},
      {"a queued AI action holds everything",
       [](PlayerControlMove& f) { f.pl->waitTime = f.world->tickCount() + 10'000; }, {down(A::Forward)}, 6,
       Ani::NoAnim, 0},
      {"a script state holds everything",
       [](PlayerControlMove& f) { f.pl->aiState.funcIni = ScriptFn(f.cls("ITMI_GOLD")); }, {down(A::Forward)}, 6,
       Ani::NoAnim, 0},
      {"dead", [](PlayerControlMove& f) { f.pl->dead = true; }, {down(A::Forward)}, 6, Ani::NoAnim, 0},
      {"an attack is not broken off by standing", [](PlayerControlMove& f) { swinging(*f.pl); }, {}, 0,
       Ani::NoAnim, 0},
      {"an attack stays while the mouse turns the player", [](PlayerControlMove& f) { swinging(*f.pl); }, {}, 5, Ani::NoAnim,
       5},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    start();
    recordAnimations(*pl);
    pl->bodySt = BS_STAND;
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
  // The character has no model: swings and sword blocks start nothing, so an attack shows as a
  // tick that ends before any locomotion animation; the fist block asks for its animation.
  struct Row {
    const char* what;
    bool firstScheme;
    std::function<void(PlayerControlMove&)> stage;
    std::vector<kit::KeyStep> keys;
    Ani anim;
    std::string requestsAfter;
    int forwardAxis, strafeAxis;
  };
  const auto fists = [](PlayerControlMove& f) { f.pl->weaponSt = WeaponState::Fist; };
  const auto sword = [](PlayerControlMove& f) { f.arm(*f.pl, "ITMW_SWORD", WeaponState::W1H); };
  const std::vector<Row> rows = {
      {"nothing drawn: the action key only stands", false, nullptr, {down(A::ActionGeneric)}, Ani::Idle, "G", 0, 0},
      {"fists: the action key punches", false, fists, {down(A::ActionGeneric)}, Ani::NoAnim, "", 0, 0},
      {"sword: the action key swings", false, sword, {down(A::ActionGeneric)}, Ani::NoAnim, "", 0, 0},
      {"sword: walking into the swing keeps walking", false, sword, {down(A::Forward), down(A::ActionGeneric)},
       Ani::NoAnim, "", 1, 0},
      {"first scheme: forward with the action key swings and stops", true, sword,
       {down(A::ActionGeneric), down(A::Forward)}, Ani::NoAnim, "G", 0, 0},
      {"sword: a side attack that cannot start keeps strafing", false, sword, {down(A::Left), down(A::ActionLeft)},
       Ani::NoAnim, "", 0, -1},
      {"sword: parade stays raised", false, sword, {down(A::Parade)}, Ani::NoAnim, "B", 0, 0},
      {"fists: parade blocks", false, fists, {down(A::Parade)}, Ani::AttackBlock, "B", 0, 0},
      {"fists: a side request ends the tick without a block", false, fists, {down(A::ActionRight)}, Ani::NoAnim,
       "R", 0, 0},
      {"bow without arrows: the shot is asked for while the key is held", false,
       [](PlayerControlMove& f) { f.arm(*f.pl, "ITRW_BOW", WeaponState::Bow); }, {down(A::ActionGeneric)},
       Ani::NoAnim, "F", 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    start(false, r.firstScheme);
    recordAnimations(*pl);
    pl->bodySt = BS_STAND;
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
  recordAnimations(*pl);
  pl->bodySt = BS_STAND;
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
  pl->bodySt = BodyState(BS_CLIMB);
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
  recordAnimations(*pl);
  pl->bodySt = BS_STAND;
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
  start();
  recordAnimations(*pl);
  struct Row {
    const char* what;
    float azimuth;
    BodyState bs;
    WalkBit walk;
    float goal1, lean1, goal2, lean2;
  };
  // The goal moves halfway per 100 ms tick (5 per second); the lean at most 3.5 degrees per tick.
  const std::vector<Row> rows = {
      {"running, the camera turned far right", 30, BodyState(BS_RUN), WM_Run, 7.25f, 3.5f, 10.875f, 7.f},
      {"running, the camera turned left", -100, BodyState(BS_RUN), WM_Run, -7.25f, -3.5f, -10.875f, -7.f},
      {"running, a small turn", 4, BodyState(BS_RUN), WM_Run, 2.f, 2.f, 3.f, 3.f},
      {"walking leans nothing", 30, BodyState(BS_RUN), WM_Walk, 0, 0, 0, 0},
      {"standing leans nothing", 30, BS_STAND, WM_Run, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    start();
    recordAnimations(*pl);
    pl->bodySt = r.bs;
    pl->setWalkMode(r.walk);
    // The azimuth is the spin's heading against the eye's.
    cam.setAngles({0, 20});
    cam.setSpin({0, 20 + r.azimuth});
    frame(100);
    EXPECT_NEAR(pc->runAngleGoal(), r.goal1, 1e-3f);
    EXPECT_NEAR(pl->runAng, r.lean1, 1e-3f);
    frame(100);
    EXPECT_NEAR(pc->runAngleGoal(), r.goal2, 1e-3f);
    EXPECT_NEAR(pl->runAng, r.lean2, 1e-3f);
  }
}

TEST_F(PlayerControlMove, AutoRotationTowardsTheTarget) {
  start();
  recordAnimations(*pl);
  pl->bodySt   = BS_STAND;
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
    Ani anim;
  };
  const std::vector<Row> rows = {
      {"standing on open ground jumps", [](Npc&) {}, Ani::Jump},
      {"in a jump's body state the key gives idle", [](Npc& n) { n.bodySt = BodyState(BS_JUMP); }, Ani::Idle},
      {"in the jump itself only the heading changes", [](Npc& n) { n.mvAlgo.setState(MoveAlgo::Jump); },
       Ani::NoAnim},
      {"diving swims on", [](Npc& n) { n.mvAlgo.setState(MoveAlgo::Dive); }, Ani::Move},
      {"running jumps", [](Npc& n) { n.bodySt = BodyState(BS_RUN); }, Ani::Jump},
      {"running while attacking does not jump",
       [](Npc& n) {
         n.bodySt = BodyState(BS_RUN);
         swinging(n);
       },
       Ani::Idle},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    start();
    recordAnimations(*pl);
    pl->bodySt = BS_STAND;
    r.stage(*pl);
    pc->onKeyPressed(A::Jump, Vantor::KeyEvent::K_NoKey, KeyCodec::Primary);
    frame(16);
    EXPECT_EQ(lastAnim(), r.anim);
  }
}

TEST_F(PlayerControlMove, FreeCameraTakesTheKeys) {
  start();
  recordAnimations(*pl);
  pl->bodySt = BS_STAND;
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
    EXPECT_TRUE(pl->animRequests.empty()) << "the player stands still";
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
  recordAnimations(*pl);
  pc->onKeyPressed(A::LookBack, Vantor::KeyEvent::K_NoKey, KeyCodec::Primary);
  pc->onKeyPressed(A::K_Del, Vantor::KeyEvent::K_Return, KeyCodec::Primary);
  EXPECT_TRUE(pc->isPressed(A::K_ENTER));
  frame(16);
  EXPECT_FALSE(pc->isPressed(A::K_ENTER)) << "used up by the tick";
  EXPECT_TRUE(pc->isPressed(A::LookBack));
  EXPECT_TRUE(pc->isPressed(A::K_Del));
}

}  // namespace
