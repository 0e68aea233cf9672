/*
 * Checks how a fighter carries out its planned moves, mostly by running one attack step and
 * looking at what it leaves behind. A test places attacker a and target b, sets weapon state,
 * fight mode and body state, writes moves into fghAlgo.tr and calls implAttack. A used move makes
 * way for the one behind it, so tr[0] tells whether it was carried out, while wait times,
 * animations, bullets and the way path show its effect. Other tests call finishing, turning,
 * swinging and blocking directly, and one runs whole ticks. Fixtures that do not start their world
 * in SetUp leave that to the test, which passes its own script or level.
 */
#include "combatfixture.h"

#include <game_kit/meshes/actormodel.h>

#include <game_kit/world/characterstage.h>
#include <game_kit/world/waynets.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using Ws = WeaponState;
using FA = FightAlgo;

// The step kept behind the move under test: still first when the move was consumed.
constexpr FA::Action behind = FA::MV_MOVEG;

// Starts the default world for each test. The test with the wall calls start again with its own
// mesh and then places the fighters anew.
class NpcAttack : public CombatWorld {
 protected:
  void SetUp() override {
    CombatWorld::SetUp();
    start();
  }
  // The attacker a faces +x; the target b stands dist ahead at angle degrees off its facing.
  void fighters(Ws ws, float dist, float angle = 0) {
    // The angle turns from +x towards +z: dist 60 at 20 degrees puts the target at about (56.4, 0,
    // 20.5).
    const float r = angle * 3.14159265f / 180.f;
    b->setPosition({dist * std::cos(r), 0, dist * std::sin(r)});
    a->setDirection(0.f);
    a->setTarget(b);
    // Sets the weapon in hand without drawing it. The visual and weaponSt are written together so
    // that the animations and the fight logic agree on the weapon.
    a->visual.setToFightMode(ws);
    a->weaponSt = ws;
  }
  // Writes a plan of two moves closed by MV_NULL. The move under test must not be the same as
  // behind, or consumed would be true before the step has run.
  void queue(FA::Action m) {
    a->fghAlgo.tr[0] = m;
    a->fghAlgo.tr[1] = behind;
    a->fghAlgo.tr[2] = FA::MV_NULL;
  }
  bool consumed() const { return a->fghAlgo.tr[0] == behind; }
  // The names of these patterns with every weapon's infix, and with none: what the solver falls back to.
  static std::vector<std::string> anyWeapon(const std::vector<std::string>& patterns) {
    // Each pattern yields seven names: S_%sRUN becomes S_RUN, S_FISTRUN, S_1HRUN and so on. A
    // pattern has to contain %s, since replace throws when find returns npos.
    std::vector<std::string> r;
    for (const std::string& p : patterns)
      for (const char* w : {"", "FIST", "1H", "2H", "BOW", "CBOW", "MAG"}) r.push_back(std::string(p).replace(p.find("%s"), 2, w));
    return r;
  }
  static std::vector<std::string> meleeSequences() {
    return {"S_1HRUN", "S_1HATTACK", "T_1HATTACKL", "T_1HATTACKR", "T_1HPARADE_0", "T_1HPARADE_0_A2",
            "T_1HPARADE_0_A3", "S_FISTATTACK", "T_FISTPARADE_0", "T_1HSFINISH", "T_1HRUNSTRAFER"};
  }
};

// Conditions that decide a step before the planned move is looked at. A result of true means the
// fight used up the step, even if it just waited; false leaves the step to something else, such as
// a script action or a script wait.
TEST_F(NpcAttack, GatesBeforeAnyMove) {
  struct Row {
    const char* what;
    std::function<void(Npc&, Npc&)> setup;
    bool result;
    // Compares tr[0] with MV_ATTACK after the step, so a row whose setup empties the plan itself
    // expects false as well.
    bool planKept;
  };
  const Row rows[] = {
      {"no target", [](Npc& n, Npc&) { n.setTarget(nullptr); }, false, true},
      {"the player", [](Npc& n, Npc&) { n.setProcessPolicy(NpcProcessPolicy::Player); }, false, true},
      {"target down: the plan is forgotten", [](Npc&, Npc& t) { t.down = true; }, false, false},
      {"script actions first", [](Npc& n, Npc&) { n.aiPush(AiQueue::aiRemoveWeapon()); }, false, true},
      {"no moves", [](Npc& n, Npc&) { n.fghAlgo.tr[0] = FA::MV_NULL; }, false, false},
      {"attack running with a sword", [](Npc& n, Npc&) { game_kit::holdBodyState(n, BS_HIT); }, true, true},
      {"hit with a bow and no moves",
       [](Npc& n, Npc&) {
         // Unlike the sword row above, the hit state does not make the step return true here; with
         // a bow the empty plan decides.
         game_kit::holdBodyState(n, BS_HIT);
         n.weaponSt       = Ws::Bow;
         n.fghAlgo.tr[0] = FA::MV_NULL;
       },
       false, false},
      {"falling", [](Npc& n, Npc&) { game_kit::holdBodyState(n, BS_FALL); }, true, true},
      {"stumbling", [](Npc& n, Npc&) { game_kit::holdBodyState(n, BS_STUMBLE); }, true, true},
      {"lying", [](Npc& n, Npc&) { game_kit::holdBodyState(n, BS_LIE); }, true, true},
      {"waiting for the fight AI", [](Npc& n, Npc&) { n.faiWaitTime = n.world().tickCount(); }, true, true},
      {"a script wait goes first", [](Npc& n, Npc&) { n.waitTime = n.world().tickCount() + 5; }, false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // All rows share one attacker, so whatever a setup may have changed is put back first: queue,
    // policy, waits, the target's state, the pose and the plan.
    a->clearAiQueue();
    a->setProcessPolicy(NpcProcessPolicy::AiNormal);
    // Zero lies before the current tick, so no wait holds. The end of the fight wait is inclusive:
    // the row that sets faiWaitTime to the current tick count still waits.
    a->faiWaitTime = 0;
    a->waitTime    = 0;
    b->down        = false;
    actorModel(*a);
    game_kit::holdBodyState(*a, BS_STAND);
    fighters(Ws::W1H, 60);
    queue(FA::MV_ATTACK);
    // Runs after the defaults, because a setup may replace the target, the weapon or the plan that
    // fighters and queue have just written.
    r.setup(*a, *b);
    EXPECT_EQ(a->implAttack(16), r.result);
    EXPECT_EQ(a->fghAlgo.tr[0] == FA::MV_ATTACK, r.planKept);
    // Down on the ground the fighter only gets up: the sword's idle.
    if (std::string(r.what) == "lying") EXPECT_EQ(game_kit::playing(*a), "S_1HRUN");
  }
}

TEST_F(NpcAttack, UnarmedDrawsFirst) {
  model(*a, {"T_FIST_2_FISTRUN", "T_1H_2_1HRUN"});
  give(*a, "ITMW_SWORD");
  // The sword has to be carried before it can be equipped, and equipped before there is anything
  // to draw.
  a->useItem(cls("ITMW_SWORD"), 255, true);
  fighters(Ws::NoWeapon, 60);
  queue(FA::MV_ATTACK);
  EXPECT_TRUE(a->implAttack(16));
  EXPECT_EQ(a->hnpc->weapon, 3) << "the sword is being drawn";
  // Drawing takes the step but not the move, which stays first for the time when the weapon is
  // out.
  EXPECT_FALSE(consumed());
}

// One row per kind of move: the weapon, where the target stands, what the model can play.
TEST_F(NpcAttack, MovesAsTheyAreCarriedOut) {
  struct Row {
    const char* what;
    FA::Action move;
    Ws ws;
    float dist, angle;
    BodyState bs;
    // Sequences the model lacks.
    std::vector<std::string> refused;
    // The two are independent. A turn towards the target returns true and keeps the move, while a
    // side attack out of range returns true and drops it.
    bool result, consumed;
    // Milliseconds past now the fight AI waits; -1 for no wait.
    int64_t faiWait;
    std::function<void(Npc&)> setup = {};
  };
  // The sword reaches a target at 60 cm but not one at 300. What happens to a move without its
  // animation depends on the move: a strafe the model lacks is dropped, whereas a refused block or
  // jump back stays in the plan and is tried again. Ending a sidestep without an idle animation is
  // the one row that returns false.
  const Row rows[] = {
      {"attack outside the 5 degree focus turns", FA::MV_ATTACK, Ws::W1H, 60, 20, BS_STAND, {}, true, false, -1},
      {"attack", FA::MV_ATTACK, Ws::W1H, 60, 0, BS_STAND, {}, true, true, 801},
      {"side attack out of weapon range", FA::MV_ATTACKL, Ws::W1H, 300, 0, BS_STAND, {}, true, true, -1},
      {"side attack while running skips the range", FA::MV_ATTACKL, Ws::W1H, 300, 0, BS_RUN, {}, true, true, 801},
      {"fists use the plain attack", FA::MV_ATTACKR, Ws::Fist, 30, 0, BS_STAND, {}, true, true, 801},
      {"no attack animation: turn, keep the move", FA::MV_ATTACK, Ws::W2H, 60, 0, BS_STAND, {}, true, false, -1,
       [this](Npc& n) { model(n, {"S_2HRUN"}); }},
      {"strafe started", FA::MV_STRAFEL, Ws::W1H, 60, 0, BS_STAND, {}, true, true, 400},
      {"strafe the model has but cannot start now", FA::MV_STRAFER, Ws::W1H, 60, 0, BS_NONE, {}, true, false, -1,
       [](Npc& n) { n.visual.startAnimAndGet(n, "T_POINT", 0, BS_STAND); }},
      {"strafe the model lacks", FA::MV_STRAFEL, Ws::W1H, 60, 0, BS_STAND, {"T_1HRUNSTRAFEL"}, true, true, -1},
      {"block out of focus", FA::MV_BLOCK, Ws::W1H, 60, 60, BS_STAND, {}, true, true, -1},
      {"block with fists", FA::MV_BLOCK, Ws::Fist, 60, 0, BS_STAND, {}, true, true, -1},
      {"block with fists refused", FA::MV_BLOCK, Ws::Fist, 60, 0, BS_STAND, {"T_FISTPARADE_0", "T_FISTPARADE_O"}, true,
       false, -1},
      {"block with a sword", FA::MV_BLOCK, Ws::W1H, 60, 0, BS_STAND, {}, true, true, -1,
       [this](Npc& n) {
         // The order matters: the sword is put into the inventory, then equipped, then taken in
         // hand, each step building on the one before.
         give(n, "ITMW_SWORD");
         n.useItem(cls("ITMW_SWORD"), 255, true);
         n.invent.switchActiveWeapon(n, 1);
       }},
      {"block with a two-hander it cannot play", FA::MV_BLOCK, Ws::W2H, 60, 0, BS_STAND, {"T_2HPARADE_0", "T_2HPARADE_O"},
       true, false, -1},
      {"block with a bow", FA::MV_BLOCK, Ws::Bow, 60, 0, BS_STAND, {}, true, true, -1},
      {"turn to hit, facing already", FA::MV_TURN2HIT, Ws::W1H, 60, 0, BS_STAND, {}, true, true, -1},
      {"turn to hit, turning", FA::MV_TURN2HIT, Ws::W1H, 60, 170, BS_STAND, {}, true, false, -1},
      {"end of a sidestep", FA::MV_STRAFE_E, Ws::W1H, 60, 0, BS_STAND, {}, true, true, -1},
      {"end of a sidestep without idle", FA::MV_STRAFE_E, Ws::W1H, 60, 0, BS_STAND, anyWeapon({"S_%sRUN", "S_%sWALK"}),
       false, false, -1},
      {"jump back", FA::MV_JUMPBACK, Ws::W1H, 60, 0, BS_STAND, {}, true, true, 400},
      {"jump back refused", FA::MV_JUMPBACK, Ws::W1H, 60, 0, BS_STAND, anyWeapon({"T_%sJUMPB", "T_%sPARADEJUMPB"}), true,
       false, -1},
      {"jump back while parrying", FA::MV_JUMPBACK, Ws::W1H, 60, 0, BS_PARADE, {}, true, true, -1},
      {"jump back far and out of focus", FA::MV_JUMPBACK, Ws::W1H, 600, 90, BS_STAND, {}, true, true, -1},
      // Swimming puts a weapon away; fists stay up.
      {"jump back swimming", FA::MV_JUMPBACK, Ws::Fist, 60, 0, BS_STAND, {}, true, true, -1,
       [](Npc& n) { n.mvAlgo.setState(MoveAlgo::Swim); }},
      {"wait close up jumps back", FA::MV_WAIT, Ws::W1H, 2, 0, BS_STAND, {}, true, true, 400,
       [this](Npc&) { model(*b, meleeSequences()); }},
      {"wait", FA::MV_WAIT, Ws::W1H, 600, 0, BS_STAND, {}, true, true, 200},
      {"wait long", FA::MV_WAITLONG, Ws::W1H, 600, 0, BS_STAND, {}, true, true, 300},
      {"move with the target in weapon range", FA::MV_MOVE, Ws::W1H, 60, 0, BS_STAND, {}, true, true, -1},
      {"move towards a far target goes on", FA::MV_MOVE, Ws::W1H, 900, 40, BS_STAND, {}, true, false, -1},
      {"the planner's own steps wait", FA::MV_TURNG, Ws::W1H, 60, 0, BS_STAND, {}, true, false, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // A fresh attacker for each row; the fixture's helpers act on a.
    a      = npc("NPC_A", {0, 0, 0});
    Npc& n = *a;
    // The attacker gets the full set of sequences minus the refused ones, so a row shows the
    // effect of just those missing.
    actorModel(n, r.refused);
    fighters(r.ws, r.dist, r.angle);
    game_kit::holdBodyState(n, r.bs);
    queue(r.move);
    // Comes last, so that a row can swap the model, occupy the body with another animation or let
    // the character swim without being overwritten.
    if (r.setup) r.setup(n);
    // Read before the step, because the wait is counted from this moment: with 1000 here, an
    // attack leaves faiWaitTime at 1801.
    const uint64_t now = w->tickCount();
    EXPECT_EQ(n.implAttack(16), r.result);
    EXPECT_EQ(consumed(), r.consumed);
    // Rows with -1 skip both checks.
    if (r.faiWait >= 0) {
      EXPECT_EQ(n.faiWaitTime, now + uint64_t(r.faiWait));
      // The loop of the script state is held until the same moment, so it does not run again while
      // the fighter waits.
      EXPECT_EQ(n.aiState.loopNextTime, n.faiWaitTime);
    }
  }
}

TEST_F(NpcAttack, RangedAndMagicMoves) {
  struct Row {
    const char* what;
    Ws ws;
    std::vector<std::string> items;
    // Counts ITRW_ARROW alone; the crossbow row adds its bolts in setup, looking up the class
    // through the world's script.
    size_t arrows;
    std::function<void(Npc&)> setup;
    // Without arrows the archer keeps aiming and the move stays. Without mana the move is used up
    // although nothing flies, so the plan does not get stuck on a spell that cannot be cast.
    bool result, consumed;
    size_t bullets;
  };
  const Row rows[] = {
      {"bow shoots", Ws::Bow, {"ITRW_BOW"}, 5, {}, true, true, 1},
      {"bow without arrows aims", Ws::Bow, {"ITRW_BOW"}, 0, {}, true, false, 0},
      {"crossbow shoots", Ws::CBow, {"ITRW_CROSSBOW"}, 0, [](Npc& n) { n.addItem(n.world().script()->findSymbolIndex("ITRW_BOLT"), 2); }, true, true, 1},
      {"a cast already running keeps the move", Ws::Mage, {"ITRU_FIRE"}, 0,
       [](Npc& n) { n.castLevel = Npc::CS_Invest_0; }, false, false, 0},
      {"a cast without mana still uses the move", Ws::Mage, {"ITRU_FIRE"}, 0,
       [](Npc& n) { n.hnpc->attribute[ATR_MANA] = 0; }, true, true, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    a      = npc("NPC_A", {0, 0, 0});
    Npc& n = *a;
    actorModel(n);
    for (const std::string& it : r.items) {
      give(n, it);
      // The rune goes into slot 3, the number that the switch below selects for a mage; bow and
      // crossbow are selected with 2.
      n.useItem(cls(it), it == "ITRU_FIRE" ? 3 : 255, true);
    }
    if (r.arrows > 0) give(n, "ITRW_ARROW", r.arrows);
    fighters(r.ws, 500);
    n.invent.switchActiveWeapon(n, r.ws == Ws::Mage ? 3 : 2);
    // An archer shoots from the aim; a mage casts standing.
    game_kit::holdBodyState(n, r.ws == Ws::Mage ? BS_STAND : BS_AIMNEAR);
    queue(FA::MV_ATTACK);
    if (r.setup) r.setup(n);
    // Bullets from earlier rows may still be in the shared world, so the row compares the count
    // before and after its own step.
    const size_t before = w->objects().bulletCount();
    EXPECT_EQ(n.implAttack(16), r.result);
    EXPECT_EQ(consumed(), r.consumed);
    EXPECT_EQ(w->objects().bulletCount() - before, r.bullets);
  }
}

TEST_F(NpcAttack, MeleeBlockedByAWallIsDropped) {
  const skarda::Mesh wall = game_kit::stage::wall(250);
  // The level is passed by pointer, so the mesh is a named local made before the call and not a
  // temporary.
  start({.mesh = &wall});
  model(*a, meleeSequences());
  // The wall spans x = 100 to 150, so it lies between the fighters at 80 and 170, who stand 90 cm
  // apart.
  a->setPosition({80, 0, 0});
  // The character and its collision body are placed separately, and both have to be at the same
  // spot for a test against the level to fit.
  a->physic.setPosition({80, 0, 0});
  b->setPosition({170, 0, 0});
  b->physic.setPosition({170, 0, 0});
  a->setDirection(0.f);
  a->setTarget(b);
  a->visual.setToFightMode(Ws::W1H);
  a->weaponSt = Ws::W1H;
  game_kit::holdBodyState(*a, BS_STAND);
  queue(FA::MV_ATTACK);
  EXPECT_TRUE(a->implAttack(16));
  // The blocked attack leaves the plan without a blow, so the fighter goes on to its next move
  // instead of trying the same one against the wall.
  EXPECT_TRUE(consumed());
  EXPECT_FALSE(a->visual.pose().isInAnim("S_1HATTACK")) << "no blow through the wall";

  // Both on the far side of the wall, the same move strikes.
  a->setPosition({170, 0, 0});
  a->physic.setPosition({170, 0, 0});
  b->setPosition({230, 0, 0});
  b->physic.setPosition({230, 0, 0});
  // Clears a wait the first attempt may have left, which would otherwise hold the second attack
  // back at the gate.
  a->faiWaitTime = 0;
  queue(FA::MV_ATTACK);
  EXPECT_TRUE(a->implAttack(16));
  EXPECT_TRUE(consumed());
  EXPECT_TRUE(a->visual.pose().isInAnim("S_1HATTACK"));
}

}  // namespace

namespace {

using Ws = WeaponState;

// Does not start a world in SetUp, because the finishing distance is a script constant and has to
// be in the script before start runs.
class NpcAttackFinish : public CombatWorld {
 protected:
  void SetUp() override { CombatWorld::SetUp(); }
};

TEST_F(NpcAttackFinish, FinishingRangeAndMove) {
  struct Distance {
    const char* what;
    std::function<void(skarda_kit::ScriptBuilder&)> script;
    float range;
  };
  // Without the constant the range is 180; a script may declare it as an integer or as a float,
  // and both types are read.
  const Distance distances[] = {
      {"absent", {}, 180},
      {"integer", [](skarda_kit::ScriptBuilder& s) { s.int_const("NPC_ATTACK_FINISH_DISTANCE", {120}); }, 120},
      {"float", [](skarda_kit::ScriptBuilder& s) { s.float_const("NPC_ATTACK_FINISH_DISTANCE", {250.5f}); }, 250.5f},
  };
  for (const Distance& d : distances) {
    SCOPED_TRACE(d.what);
    start({.extra = d.script});
    a->setTarget(b);
    a->visual.setToFightMode(Ws::W1H);
    a->weaponSt = Ws::W1H;
    b->down     = true;
    // Tests 5 cm to each side of the limit: for 180 the victim is in reach at 175 and out of it at
    // 185.
    b->setPosition({d.range - 5, 0, 0});
    EXPECT_TRUE(a->canFinish(*b));
    b->setPosition({d.range + 5, 0, 0});
    EXPECT_FALSE(a->canFinish(*b)) << "out of range";
  }

  // The world of the last distance, with its range of 250.5, stays in use. At 50 cm the range no
  // longer matters, so weapon and victim decide.
  b->setPosition({50, 0, 0});
  struct Row {
    const char* what;
    Ws ws;
    bool victimDown;
    bool canFinish;
  };
  const Row rows[] = {
      {"sword on a victim down", Ws::W1H, true, true}, {"two-hander", Ws::W2H, true, true},
      {"fists", Ws::Fist, true, false},                {"bow", Ws::Bow, true, false},
      {"a victim still up", Ws::W1H, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    a->weaponSt = r.ws;
    b->down     = r.victimDown;
    EXPECT_EQ(a->canFinish(*b), r.canFinish);
  }

  // The blow itself: needs its animation, then the victim has no hit points left.
  a->weaponSt = Ws::W1H;
  a->visual.setToFightMode(Ws::W1H);
  b->down                            = true;
  // One hit point is enough to tell the outcomes apart: the refused blow leaves 1, the real one 0.
  b->hnpc->attribute[ATR_HITPOINTS] = 1;
  EXPECT_FALSE(a->finishingMove()) << "no finishing animation";
  EXPECT_EQ(b->hnpc->attribute[ATR_HITPOINTS], 1);
  model(*a, {"S_1HRUN", "T_1HSFINISH"});
  // The model has just been replaced, so the fight mode is set again on the new one before the
  // blow is tried.
  a->visual.setToFightMode(Ws::W1H);
  EXPECT_TRUE(a->finishingMove());
  EXPECT_EQ(b->hnpc->attribute[ATR_HITPOINTS], 0);
  a->setTarget(nullptr);
  EXPECT_FALSE(a->finishingMove());
}

TEST_F(NpcAttackFinish, TurningToTheOpponent) {
  start();
  struct Row {
    const char* what;
    int32_t turnSpeed;
    Ws ws;
    BodyState bs;
    bool result;
    // Speed times time: 40 degrees per second over 100 ms make 4, doubled 8, while a fighter in a
    // hit stays at 4. Speed 60 doubled and speed 120 in a hit both give 12, and both return false,
    // so the result goes by the effective speed and not by whether the fighter turned.
    float turned;  // degrees after 100 ms towards a target at 90 degrees
  };
  const Row rows[] = {
      {"doubled with animation", 40, Ws::W1H, BS_STAND, true, 8},
      {"in a hit not doubled", 40, Ws::W1H, BS_HIT, true, 4},
      {"a bow turns without animation", 40, Ws::Bow, BS_STAND, true, 8},
      {"fast turners never report turning", 60, Ws::W1H, BS_STAND, false, 12},
      {"fast in a hit", 120, Ws::W1H, BS_HIT, false, 12},
  };
  // The script hands its guild values out as const. The cast lets each row change the speed in
  // place, without building a new script and world.
  auto& gv = const_cast<skarda::IGuildValues&>(gs->guildVal());
  model(*a, {});
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    gv.turn_speed[1] = r.turnSpeed;
    a->setDirection(0.f);
    a->weaponSt = r.ws;
    a->visual.setToFightMode(r.ws);
    game_kit::holdBodyState(*a, r.bs);
    a->setTarget(b);
    // Seen from the origin this is 500 cm away at about 60 degrees, well beyond the largest turn
    // of 12, so no row is cut short by reaching the target's direction.
    b->setPosition({250, 0, 433});
    EXPECT_EQ(a->implTurnToFai(*b, 100), r.result);
    EXPECT_NEAR(a->rotation(), r.turned, 0.01f);
  }
  a->weaponSt = Ws::NoWeapon;
  EXPECT_FALSE(a->implTurnToFai(*b, 100)) << "nothing drawn";
  a->weaponSt = Ws::W1H;
  // The weapon is drawn again first, so that being its own target is the reason for the refusal;
  // the last check likewise changes one condition.
  EXPECT_FALSE(a->implTurnToFai(*a, 100)) << "itself";
  b->down = true;
  EXPECT_FALSE(a->implTurnToFai(*b, 100)) << "a target down";
}

}  // namespace

namespace {

using Ws = WeaponState;
using FA = FightAlgo;

class NpcAttackDetour : public CombatWorld {};

// A wall stands between the two; the way round it ends at the point nearest the target that the
// target can see.
TEST_F(NpcAttackDetour, MoveAroundAWallByTheWayNet) {
  const skarda::Mesh wall = game_kit::stage::wall(250);
  start({.mesh = &wall});
  // The pairs index the points, so the way leads from WP_HERE out to z = 900, past the wall and
  // back. WP_THERE lies about 45 cm from the target at (300, 0, 0), WP_ROUND 900 cm.
  w->setWayNet(WorldKit::makeNet(
      {{"WP_HERE", 0, 0, 0}, {"WP_SIDE", 0, 0, 900}, {"WP_ROUND", 300, 0, 900}, {"WP_THERE", 320, 0, 40}},
      {{0, 1}, {1, 2}, {2, 3}}));
  for (auto [n, x] : {std::pair{a, 0.f}, std::pair{b, 300.f}}) {
    n->setPosition({x, 0, 0});
    n->physic.setPosition({x, 0, 0});
    n->hnpc->senses_range = 2000;
  }
  a->setDirection(0.f);
  a->setTarget(b);
  a->visual.setToFightMode(Ws::W1H);
  a->weaponSt = Ws::W1H;
  a->fghAlgo.tr[0] = FA::MV_MOVE;
  a->fghAlgo.tr[1] = FA::MV_NULL;

  // False does not mean failure here: the step hands over to walking, with the path and go2 filled
  // in.
  EXPECT_FALSE(a->implAttack(16)) << "the way-finding takes over";
  ASSERT_NE(a->wayPath.last(), nullptr);
  EXPECT_EQ(a->wayPath.last()->name, "WP_THERE");
  EXPECT_EQ(a->go2.flag, Npc::GT_Way);
  EXPECT_EQ(a->fghAlgo.tr[0], FA::MV_MOVE) << "the move stays until the target is reached";

  // Already on that way: nothing new is planned.
  const size_t steps = a->wayPath.size();
  // With go2 emptied, a new plan would show up as GT_Way again. It stays GT_No and the path keeps
  // its length, so the second step has planned nothing.
  a->go2.clear();
  EXPECT_FALSE(a->implAttack(16));
  EXPECT_EQ(a->wayPath.size(), steps);
  EXPECT_EQ(a->go2.flag, Npc::GT_No);
}

}  // namespace

namespace {

class NpcAttackPair : public CombatWorld {};

// Two sword fighters ticked as the world ticks them: the planner's attack becomes a swing that
// runs its time, and the next attack waits for it.
TEST_F(NpcAttackPair, AnAttackRunsItsTimeThenTheNextMove) {
  start();
  // The loop is the idle stance to return to between swings; the attack has no follower and ends
  // after its 8 frames.
  std::vector<game_kit::AnimSpec> anims = game_kit::loopAnims({"S_1HRUN"});
  anims.push_back({.name = "S_1HATTACK", .next = "", .frames = 8});
  // The model is kept in the fixture's list, because the visual goes on using its skeleton after
  // this line.
  models.push_back(std::make_unique<game_kit::PoseModel>(anims, game_kit::namedHierarchy(game_kit::characterNodes()),
                                                         "HUMANS"));
  a->setVisual(models.back()->skeleton());
  a->visual.setToFightMode(WeaponState::W1H);
  a->weaponSt = WeaponState::W1H;
  b->setPosition({60, 0, 0});
  a->setTarget(b);
  a->fghAlgo.tr[0] = FightAlgo::MV_ATTACK;
  a->fghAlgo.tr[1] = FightAlgo::MV_ATTACK;
  a->fghAlgo.tr[2] = FightAlgo::MV_NULL;
  std::vector<int> hitTicks;
  // 60 ticks of 16 ms make 960 ms. Just the attacker is ticked; the target stands still at 60 cm.
  for (int i = 0; i < 60; ++i) {
    // The world's time moves first, since the fighter's waits are compared with the tick count;
    // then the fighter acts, and its animation advances last.
    w->setTickCount(w->tickCount() + 16);
    a->tick(16);
    a->updateAnimation(16);
    if (a->bodyStateMasked() == BS_HIT) hitTicks.push_back(i);
  }
  ASSERT_FALSE(hitTicks.empty()) << "a swing started";
  EXPECT_EQ(a->fghAlgo.tr[0], FightAlgo::MV_NULL) << "both attacks carried out";
  // One swing of 320 ms covers about 20 ticks of 16 ms, so 30 ticks in the hit state cannot come
  // from a single swing.
  EXPECT_GE(hitTicks.size(), 30u) << "two swings of 320 ms";
}

}  // namespace

namespace {

class NpcAttackLineOfFire : public CombatWorld {};

// A wall in the line of fire makes the archer step aside instead of shooting; in the open it shoots.
TEST_F(NpcAttackLineOfFire, ArcherStepsAsideFromAWall) {
  struct Row {
    const char* what;
    bool wall;
    size_t bullets;
    bool sidestep;
  };
  const Row rows[] = {{"wall in the way", true, 0, true}, {"open ground", false, 1, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const skarda::Mesh mesh = r.wall ? game_kit::stage::wall(250) : game_kit::stage::flat();
    // The level differs between rows, so each row starts its own world and sets up both fighters
    // from the beginning.
    start({.mesh = &mesh});
    // At x = 0 and 300 the fighters have the wall, which spans 100 to 150, right between them.
    for (auto [n, x] : {std::pair{a, 0.f}, std::pair{b, 300.f}}) {
      n->setPosition({x, 0, 0});
      n->physic.setPosition({x, 0, 0});
    }
    give(*a, "ITRW_BOW");
    a->useItem(cls("ITRW_BOW"), 255, true);
    a->invent.switchActiveWeapon(*a, 2);
    give(*a, "ITRW_ARROW", 3);
    actorModel(*a);
    a->setDirection(0.f);
    a->setTarget(b);
    a->visual.setToFightMode(WeaponState::Bow);
    a->weaponSt = WeaponState::Bow;
    game_kit::holdBodyState(*a, BS_AIMNEAR);
    a->fghAlgo.tr[0] = FightAlgo::MV_ATTACK;
    a->fghAlgo.tr[1] = FightAlgo::MV_NULL;
    EXPECT_TRUE(a->implAttack(16));
    EXPECT_EQ(a->fghAlgo.tr[0], FightAlgo::MV_NULL) << "the move is used either way";
    // The world is new in each row, so the plain count is enough here and no earlier value has to
    // be subtracted.
    EXPECT_EQ(w->objects().bulletCount(), r.bullets);
    // Either side counts, because the test does not fix which way the archer steps.
    const bool stepped = game_kit::plays(*a, "T_BOWRUNSTRAFEL") || game_kit::plays(*a, "T_BOWRUNSTRAFER");
    EXPECT_EQ(stepped, r.sidestep);
  }
}

}  // namespace

namespace {

class NpcAttackRequests : public CombatWorld {};

// Calls the requests directly, without a plan or a target, and checks the returned flag that tells
// whether the move began.
TEST_F(NpcAttackRequests, SwingsAndBlocksByWeaponState) {
  start();
  struct Row {
    const char* what;
    WeaponState ws;
    // With sword set, the character carries, equips and selects one. It is independent of ws, so a
    // row can have a sword selected while magic is drawn.
    bool sword, swim;
    std::function<bool(Npc&)> call;
    bool started;
  };
  auto swing = [](Npc& n) { return n.swingSword(); };
  auto block = [](Npc& n) { return n.blockSword(); };
  auto fist  = [](Npc& n) { return n.fistShoot(); };
  auto fBlk  = [](Npc& n) { return n.blockFist(); };
  const Row rows[] = {
      {"sword swing", WeaponState::W1H, true, false, swing, true},
      {"swing without a weapon in hand", WeaponState::W1H, false, false, swing, false},
      {"swing while swimming", WeaponState::W1H, true, true, swing, false},
      {"swing with magic drawn", WeaponState::Mage, true, false, swing, false},
      {"sword block", WeaponState::W1H, true, false, block, true},
      {"the player's plain attack", WeaponState::W1H, false, false, fist, true},
      {"plain attack sheathed", WeaponState::NoWeapon, false, false, fist, false},
      {"fist block", WeaponState::Fist, false, false, fBlk, true},
      {"fist block with a sword", WeaponState::W1H, true, false, fBlk, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Npc& n = *npc("NPC_A", {0, 0, 0});
    // All rows get the same sequences, for sword and fists alike, so a refusal comes from the
    // weapon, the weapon state or the water.
    model(n, {"S_1HRUN", "S_1HATTACK", "T_1HPARADE_0", "T_1HPARADE_0_A2", "T_1HPARADE_0_A3", "T_FISTPARADE_0"});
    if (r.sword) {
      give(n, "ITMW_SWORD");
      n.useItem(cls("ITMW_SWORD"), 255, true);
      n.invent.switchActiveWeapon(n, 1);
    }
    // Follows the switch of weapons, so that the row's own state holds whatever the switch has
    // set.
    n.visual.setToFightMode(r.ws);
    n.weaponSt = r.ws;
    if (r.swim) n.mvAlgo.setState(MoveAlgo::Swim);
    EXPECT_EQ(r.call(n), r.started);
  }

  // A second block while parrying is refused.
  Npc& n = *npc("NPC_A", {0, 0, 0});
  model(n, {"S_1HRUN", "T_1HPARADE_0", "T_1HPARADE_0_A2", "T_1HPARADE_0_A3"});
  give(n, "ITMW_SWORD");
  n.useItem(cls("ITMW_SWORD"), 255, true);
  n.invent.switchActiveWeapon(n, 1);
  n.visual.setToFightMode(WeaponState::W1H);
  n.weaponSt = WeaponState::W1H;
  // The first block has to succeed, or the refusal after it would say nothing about parrying. No
  // time passes between the two calls.
  ASSERT_TRUE(n.blockSword());
  EXPECT_FALSE(n.blockSword());
}

}  // namespace
