/*
 * Exercises how a game character works through its AI: the action queues, the order of work inside
 * a tick, single actions, walking, fleeing, ladders and turning. The fixture binds a small script
 * with two states, builds a world with one free point around it and stops the clock at 10000. A
 * test creates characters in that world, writes their fields directly, runs one step such as tick,
 * nextAiAction, implGoTo or rotateTo, and reads the fields back. The table-driven tests run their
 * rows in one shared world, so a row makes a fresh character to act, and the clock, pipe or
 * physics is reset between rows where a row changes it.
 */
#include "../shell/gamescriptfixture.h"

#include "physics/dynamicworld.h"
#include "world/objects/interactive.h"
#include "world/objects/npc.h"
#include "world/waypoint.h"
#include "world/world.h"

#include <game_kit/externaltable.h>
#include <game_kit/gamescripts.h>
#include <game_kit/logcapture.h>
#include <game_kit/meshes/actormodel.h>
#include <game_kit/meshes/characterfixture.h>
#include <game_kit/meshes/posefixture.h>
#include <game_kit/world/aistage.h>
#include <game_kit/world/characterstage.h>
#include <game_kit/world/waynets.h>
#include <skarda/addon/npc.h>
#include <skarda/world/vob.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Act  = AiQueue::AiAction;
using Turn = AnimationSolver::TurnType;
namespace ai = game_kit::ai;

class NpcAiFixture : public gamescriptfixture::GameScriptFixture {
 protected:
  // The order matters: externals, guild values, states and constants go into the builder before
  // bind turns it into gs, and the world gets gs before a character is added. Starting the clock
  // at 10000 keeps a time taken from it distinct from the zero of an unset timer.
  void SetUp() override {
    GameScriptFixture::SetUp();
    skarda_kit::ScriptBuilder s = game_kit::gameScript();
    game_kit::declareGameExternals(s);
    ai::addGuildValues(s);
    zsA = ai::addState(s, "ZS_A");
    zsQ = ai::addQueueingState(s, "ZS_Q", WM_Sneak);
    s.instance("NPC_Q", "C_NPC", "NPC_Q");
    s.code().label("NPC_Q").op(skarda::DaedalusOpcode::RSR);
    s.int_const("NPC_DAM_DIVE_TIME", {1000});
    gs    = bind(s);
    world = std::make_unique<World>("AI.ZEN");
    world->setScript(gs.get());
    world->addFreePoint({0, 0, 0}, {1, 0, 0}, "FP_HOME");
    world->setTickCount(10'000);
  }
  void TearDown() override {
    // The world goes first because it was given a raw pointer to the script that gs owns.
    world.reset();
    gs.reset();
    GameScriptFixture::TearDown();
  }

  // Adds another character to the world and returns a reference to it; tests go on using earlier
  // references after later calls. The script side is filled in by hand instead of by a script
  // instance. A heading of 0 faces +x, the same way as FP_HOME, and 100 hit points make losses
  // easy to read.
  Npc& character(const Vantor::Vec3& at = {}, float heading = 0) {
    Npc& n           = *world->addNpc(size_t(-1), at);
    n.hnpc           = std::make_shared<skarda::INpc>();
    // Links the script object back to its engine character, so code that starts from the script
    // side can reach it.
    n.hnpc->user_ptr = &n;
    n.hnpc->guild    = ai::fighter.guild;
    n.hnpc->senses_range = 2000;
    n.hnpc->attribute[ATR_HITPOINTS] = n.hnpc->attribute[ATR_HITPOINTSMAX] = 100;
    n.setDirection(heading);
    // Points at the fixture's pipe, so spoken lines and closing requests are recorded there and
    // can be refused by a test.
    n.outputPipe = &pipe;
    return n;
  }
  // Holds the character in a stance, on a model that has nothing else to play.
  void hold(Npc& n, BodyState bs) {
    // The skeleton has to be in place before the body state is held, since character() gives no
    // model of its own.
    n.setVisual(bare.skeleton());
    game_kit::holdBodyState(n, bs);
  }
  static Act action(AiQueue::Action k) {
    Act a;
    a.act = k;
    return a;
  }
  // Read at the moment of the call. The tests move the clock by hand with setTickCount, so now()
  // gives the same value before and after a step and exact end times can be compared.
  uint64_t now() const { return world->tickCount(); }
  // The name must exist in the bound script, because the lookup result is used directly.
  int var(const std::string& name) { return gs->findSymbol(name)->get_int(0); }

  std::unique_ptr<GameScript> gs;
  std::unique_ptr<World> world;
  ai::RecordingPipe pipe;
  const game_kit::PoseModel bare{game_kit::loopAnims({"S_HOLD"}), game_kit::namedHierarchy(game_kit::characterNodes()),
                                 "HUMANS"};
  uint32_t zsA = 0;
  uint32_t zsQ = 0;
};

class NpcAiQueue : public NpcAiFixture {};

TEST_F(NpcAiQueue, TimersAndQueueState) {
  Npc& n = character();
  // aiPush sorts by kind: the overlay line lands in aiQueueOverlay and the wait in aiQueue, one
  // entry in each.
  n.aiPush(action(AiQueue::AI_OutputSvmOverlay));
  n.aiPush(action(AiQueue::AI_Wait));
  EXPECT_EQ(n.aiQueueOverlay.size(), 1u);
  EXPECT_EQ(n.aiQueue.size(), 1u);

  // Waits do not add up. With the clock at 10000 the first call sets 10500, and the second, which
  // would end at 10100, leaves it there.
  n.implAiWait(500);
  n.implAiWait(100);
  EXPECT_EQ(n.waitTime, now() + 500) << "the longer wait stays";
  n.implAniWait(50);
  n.implAniWait(70);
  EXPECT_EQ(n.aniWaitTime, now() + 70);
  // This wait also delays the loop of the current state: faiWaitTime and loopNextTime both become
  // 10040.
  n.implFaiWait(40);
  EXPECT_EQ(n.faiWaitTime, now() + 40);
  EXPECT_EQ(n.aiState.loopNextTime, now() + 40);

  // The flag marks an overlay line. With true just the output barrier moves, to 10200; with false
  // outWaitTime follows as well, to 10300, and that one holds the character up.
  n.setAiOutputBarrier(200, true);
  EXPECT_EQ(n.aiOutputBarrier, now() + 200);
  EXPECT_EQ(n.outWaitTime, 0u) << "an overlay line holds nothing up";
  n.setAiOutputBarrier(300, false);
  EXPECT_EQ(n.outWaitTime, now() + 300);

  struct Row {
    const char* what;
    std::function<void(Npc&)> setup;
    bool haveOutput, queueEmpty, busy;
  };
  // The three queries differ on purpose. isAiQueueEmpty also answers false for a walk target or a
  // running waitTime, even with no action queued, while an animation's or a line's wait makes the
  // character busy but leaves the queue empty. Speaking alone sets haveOutput and neither of the
  // others. A wait that ends exactly now still counts as running.
  const std::vector<Row> rows = {
      {"idle", [](Npc&) {}, false, true, false},
      {"speaking", [&](Npc& c) { c.aiOutputBarrier = now() + 1; }, true, true, false},
      {"a line queued", [](Npc& c) {
         Act a = action(AiQueue::AI_Output);
         a.i0  = 7;
         c.aiQueue.pushBack(std::move(a));
       }, true, false, true},
      {"an action queued", [](Npc& c) { c.aiQueue.pushBack(action(AiQueue::AI_Wait)); }, false, false, true},
      {"walking", [](Npc& c) { c.go2.set(Vantor::Vec3{1, 0, 0}); }, false, false, true},
      {"waiting until now", [&](Npc& c) { c.waitTime = now(); }, false, false, true},
      {"an animation until now", [&](Npc& c) { c.aniWaitTime = now(); }, false, true, true},
      {"a line's wait until now", [&](Npc& c) { c.outWaitTime = now(); }, false, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Npc& c = character();
    r.setup(c);
    EXPECT_EQ(c.haveOutput(), r.haveOutput);
    EXPECT_EQ(c.isAiQueueEmpty(), r.queueEmpty);
    EXPECT_EQ(c.isAiBusy(), r.busy);
  }

  // Gives the first character something in every place that clearing must empty: both look
  // targets, a walk target, a path and a planned fight move. Its queues and timers are still
  // filled from the calls above.
  Npc& other = character();
  n.currentLookAtNpc = &other;
  n.currentLookAt    = world->findPoint("FP_HOME");
  n.go2.set(Vantor::Vec3{100, 0, 0});
  n.wayPath.add(world->findPoint("FP_HOME"));
  n.fghAlgo.queueId = 6;
  n.fghAlgo.tr[0]   = FightAlgo::MV_ATTACK;
  n.clearAiQueue();
  EXPECT_EQ(n.currentLookAtNpc, nullptr);
  EXPECT_EQ(n.currentLookAt, nullptr);
  EXPECT_EQ(n.aiQueue.size() + n.aiQueueOverlay.size(), 0u);
  EXPECT_EQ(n.waitTime + n.aniWaitTime + n.faiWaitTime, 0u);
  // Still the 10300 set by the non-overlay line above; clearing zeroes the other three waits but
  // not this one.
  EXPECT_EQ(n.outWaitTime, now() + 300) << "a spoken line goes on";
  EXPECT_TRUE(n.go2.empty());
  EXPECT_TRUE(n.wayPath.empty());
  EXPECT_FALSE(n.fghAlgo.hasInstructions());
}

class NpcTick : public NpcAiFixture {};

TEST_F(NpcTick, WhatRunsWhileHeldAndWhileFree) {
  // Each row queues an overlay line (its listener-less output is taken at once) and a wait in the
  // main queue; it shows which of the two the tick consumed.
  struct Row {
    const char* what;
    std::function<void(Npc&)> setup;
    bool overlay, main;
  };
  // The waits hold back the main queue and let the overlay line through. Being in the air stops
  // the tick before it reaches either queue.
  const std::vector<Row> rows = {
      {"free", [](Npc&) {}, true, true},
      {"waiting", [&](Npc& n) { n.waitTime = now(); }, true, false},
      {"an animation plays", [&](Npc& n) { n.aniWaitTime = now(); }, true, false},
      {"speaking", [&](Npc& n) { n.outWaitTime = now() + 1; }, true, false},
      {"in the air: not even the overlay", [](Npc& n) { n.mvAlgo.setState(MoveAlgo::InAir); }, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Npc& n = character();
    n.aiPush(action(AiQueue::AI_OutputSvmOverlay));
    Act w = action(AiQueue::AI_Wait);
    w.i0  = 5;
    n.aiPush(std::move(w));
    // Applied after both actions are queued and just before the tick, so the row's condition is
    // what decides which of them is consumed.
    r.setup(n);
    n.tick(20);
    // Both queues start with one entry, so 0 means the tick took it and 1 means it was left alone.
    EXPECT_EQ(n.aiQueueOverlay.size(), r.overlay ? 0u : 1u);
    EXPECT_EQ(n.aiQueue.size(), r.main ? 0u : 1u);
  }
}

TEST_F(NpcTick, AnEmptyQueueRunsTheRoutine) {
  Npc& n = character();
  n.addRoutine(0, 0, ScriptFn(zsA), "FP_HOME");
  // With nothing queued, the tick turns to the routine, enters ZS_A and runs its initial function.
  // The loop function waits for a later tick.
  n.tick(20);
  EXPECT_TRUE(n.isInState(ScriptFn(zsA)));
  EXPECT_EQ(var("ZS_A_RUNS"), 1) << "entered and started in the same tick";
  // Held, the character neither loops nor ticks its routine.
  n.waitTime = now();
  n.tick(20);
  EXPECT_EQ(var("ZS_A_LOOP_RUNS"), 0);
  // A queued action comes before the routine.
  n.waitTime = 0;
  // This tick is spent on AI_None, so the loop counter stays at 0. The next one finds the queue
  // empty and raises it to 1.
  n.aiQueue.pushBack(action(AiQueue::AI_None));
  n.tick(20);
  EXPECT_EQ(var("ZS_A_LOOP_RUNS"), 0);
  n.tick(20);
  EXPECT_EQ(var("ZS_A_LOOP_RUNS"), 1);
}

TEST_F(NpcTick, AnActionTheRoutineQueuesRunsInTheSameTick) {
  // ZS_Q's initial function queues AI_SetWalkMode(self, WM_Sneak); the script's externals find
  // only characters bound to a script instance.
  Npc& n = character();
  // Binds the character to the instance NPC_Q, whose body is a bare return. The back link and the
  // guild are written again afterwards, so they hold whatever the initialization did to them.
  gs->initializeInstanceNpc(n.hnpc, gs->findSymbolIndex("NPC_Q"));
  n.hnpc->user_ptr = &n;
  n.hnpc->guild    = ai::fighter.guild;
  n.addRoutine(0, 0, ScriptFn(zsQ), "FP_HOME");
  n.tick(20);
  EXPECT_TRUE(n.isInState(ScriptFn(zsQ)));
  EXPECT_EQ(var("ZS_Q_RUNS"), 1);
  EXPECT_EQ(n.walkMode(), WM_Sneak) << "queued by the state and consumed at once";
  // Zero proves the action was taken from the queue, not just that the walk mode happens to match.
  EXPECT_EQ(n.aiQueue.size(), 0u);
}

TEST_F(NpcTick, DivingCostsAHitPointPerPeriodBeyondTheLimit) {
  // The fighter's dive time is 2 s; NPC_DAM_DIVE_TIME is 1000 ms.
  struct Row {
    uint64_t underWater;  // ms spent under water when the tick runs
    uint64_t dt;
    int32_t lost;
  };
  // The losses fit counting whole 1000 ms periods beyond 2000 ms at the start and the end of the
  // tick. At 3010 with a 20 ms tick the count goes from 0 (990 ms) to 1 (1010 ms), so one point is
  // lost; at 3030 it is 1 at both ends, so none is. At 5500 with a 2000 ms tick it goes from 1 to
  // 3, which costs two.
  const std::vector<Row> rows = {
      {2000, 20, 0}, {2019, 20, 0}, {2021, 20, 0}, {2999, 20, 0}, {3000, 20, 1}, {3010, 20, 1},
      {3030, 20, 0}, {4005, 20, 1}, {5500, 2000, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.underWater);
    Npc& n  = character();
    Npc& by = character();
    // A loss from diving clears the last attacker, while a tick without loss keeps it; the row
    // checks both through this pointer.
    n.lastHit = &by;
    // The clock is set before the dive begins and then moved on by underWater, so the time spent
    // under water is exactly the row's value.
    world->setTickCount(100'000);
    n.mvAlgo.setState(MoveAlgo::Dive);
    world->setTickCount(100'000 + r.underWater);
    n.tick(r.dt);
    EXPECT_EQ(n.attribute(ATR_HITPOINTS), 100 - r.lost);
    EXPECT_EQ(n.lastHit, r.lost > 0 ? nullptr : &by);
    // Puts the clock back to the fixture's start, so the next row creates its characters under the
    // same conditions.
    world->setTickCount(10'000);
  }
}

class NpcAiActions : public NpcAiFixture {};

TEST_F(NpcAiActions, EachKindWithItsEffectAndRetry) {
  // An action either finishes and leaves the queue, or is retried, which means it returns to the
  // front for the next tick. An empty setup or check means the row has nothing to prepare or to
  // inspect beyond that.
  struct Row {
    AiQueue::Action kind;
    const char* what;
    std::function<void(Npc& self, Npc& other, Act& a)> setup;
    bool retried;
    std::function<void(Npc& self, Npc& other)> check;
  };
  const WayPoint* home = world->findPoint("FP_HOME");
  const std::vector<Row> rows = {
      {AiQueue::AI_None, "nothing", {}, false, {}},
      {AiQueue::AI_LookAtNpc, "look at a character", [&](Npc& s, Npc& o, Act& a) {
         a.target        = &o;
         // A point is already being looked at, so the check can show that looking at a character
         // replaces it; the two look targets exclude each other.
         s.currentLookAt = home;
       }, false, [&](Npc& s, Npc& o) {
         EXPECT_EQ(s.currentLookAtNpc, &o);
         EXPECT_EQ(s.currentLookAt, nullptr);
       }},
      {AiQueue::AI_StopLookAt, "stop looking", [&](Npc& s, Npc& o, Act&) {
         s.currentLookAtNpc = &o;
         s.currentLookAt    = home;
       }, false, [](Npc& s, Npc&) {
         EXPECT_EQ(s.currentLookAtNpc, nullptr);
         EXPECT_EQ(s.currentLookAt, nullptr);
       }},
      {AiQueue::AI_RemoveWeapon, "no weapon to put away", {}, false, {}},
      {AiQueue::AI_RemoveWeapon, "a drawn weapon goes away", [](Npc& s, Npc&, Act&) { s.weaponSt = WeaponState::Fist; },
       false, [](Npc& s, Npc&) { EXPECT_EQ(s.weaponState(), WeaponState::NoWeapon); }},
      {AiQueue::AI_TurnToNpc, "toward itself", [](Npc& s, Npc&, Act& a) { a.target = &s; }, false, {}},
      {AiQueue::AI_WhirlToNpc, "whirl toward itself", [](Npc& s, Npc&, Act& a) { a.target = &s; }, false, {}},
      {AiQueue::AI_TurnAway, "away from itself", [](Npc& s, Npc&, Act& a) { a.target = &s; }, false, {}},
      {AiQueue::AI_TurnToNpc, "toward one behind", [](Npc&, Npc& o, Act& a) {
         // The character faces +x, so this target is 180 degrees off. One 20 ms step turns 7.2
         // degrees, hence the retry.
         o.setPosition({-100, 0, 0});
         a.target = &o;
       }, true, {}},
      {AiQueue::AI_TurnToNpc, "toward one in front", [](Npc&, Npc& o, Act& a) {
         o.setPosition({100, 0, 0});
         a.target = &o;
       }, false, {}},
      {AiQueue::AI_TurnAway, "away from one behind", [](Npc&, Npc& o, Act& a) {
         // Away from a target at -x is +x, where the character already faces, so nothing is left
         // to turn.
         o.setPosition({-100, 0, 0});
         a.target = &o;
       }, false, {}},
      {AiQueue::AI_TurnToNpc, "a walker cannot turn", [&](Npc& s, Npc& o, Act& a) {
         // The target stands straight ahead at (100, 0, 0) and needs no turn, so the retry comes
         // from the walking stance alone.
         hold(s, BS_WALK);
         a.target = &o;
       }, true, {}},
      {AiQueue::AI_GoToNpc, "follow a character", [&](Npc& s, Npc& o, Act& a) {
         a.target = &o;
         // Occupies the point and leaves a path behind, since following a character has to give up
         // both.
         s.attachToPoint(home);
         s.wayPath.add(home);
       }, false, [&](Npc& s, Npc& o) {
         EXPECT_EQ(s.go2.flag, Npc::GT_Way);
         EXPECT_EQ(s.go2.npc, &o);
         EXPECT_EQ(s.currentFp, nullptr);
         EXPECT_EQ(home->useCount, 0u) << "the point is released";
         EXPECT_TRUE(s.wayPath.empty());
       }},
      {AiQueue::AI_GoToPoint, "the destination already walked to", [&](Npc& s, Npc&, Act& a) {
         a.point = home;
         // The path already leads to the requested point, so the action leaves the walk alone. The
         // flag stays GT_Point from the position set below, and the path keeps its single entry
         // instead of being rebuilt.
         s.wayPath.add(home);
         s.go2.set(Vantor::Vec3{5, 0, 5});
       }, false, [&](Npc& s, Npc&) {
         EXPECT_EQ(s.go2.flag, Npc::GT_Point) << "the walk goes on unchanged";
         EXPECT_EQ(s.wayPath.size(), 1u);
       }},
      {AiQueue::AI_GoToPoint, "in the air", [&](Npc& s, Npc&, Act& a) {
         a.point = home;
         s.mvAlgo.setState(MoveAlgo::InAir);
       }, true, {}},
      {AiQueue::AI_StartState, "a state", [&](Npc&, Npc& o, Act& a) {
         a.func   = ScriptFn(zsA);
         // The action's target becomes the state's other and its victim the current victim; one
         // character fills both roles here.
         a.target = &o;
         a.victim = &o;
       }, false, [&](Npc& s, Npc& o) {
         EXPECT_TRUE(s.isInState(ScriptFn(zsA)));
         EXPECT_EQ(s.other(), &o);
         EXPECT_EQ(s.currentVictim, &o);
       }},
      {AiQueue::AI_Wait, "a wait", [](Npc&, Npc&, Act& a) { a.i0 = 250; }, false,
       [&](Npc& s, Npc&) { EXPECT_EQ(s.waitTime, now() + 250); }},
      {AiQueue::AI_StandUp, "the dead stay down", [&](Npc& s, Npc&, Act&) { hold(s, BS_DEAD); }, false, {}},
      {AiQueue::AI_Teleport, "to a point, facing its way", [&](Npc&, Npc&, Act& a) { a.point = home; }, false,
       [&](Npc& s, Npc&) {
         EXPECT_EQ(s.position(), home->position());
         EXPECT_FLOAT_EQ(s.rotation(), 0);
       }},
      {AiQueue::AI_DrawWeaponMelee, "no switching: done", [&](Npc& s, Npc&, Act&) { hold(s, BS_HIT); }, false, {}},
      {AiQueue::AI_DrawWeaponRange, "no switching: done", [&](Npc& s, Npc&, Act&) { hold(s, BS_HIT); }, false, {}},
      {AiQueue::AI_DrawSpell, "no switching: done", [&](Npc& s, Npc&, Act& a) {
         // The action carries 9 here, yet the expected invest ends at 1.
         a.i1 = 9;
         hold(s, BS_HIT);
       }, false,
       [](Npc& s, Npc&) { EXPECT_EQ(s.aiExpectedInvest, 1); }},
      {AiQueue::AI_DrawWeapon, "no switching: done", [&](Npc& s, Npc&, Act&) { hold(s, BS_HIT); }, false, {}},
      {AiQueue::AI_Attack, "without a target", {}, false, {}},
      {AiQueue::AI_Attack, "nothing planned yet", [](Npc& s, Npc& o, Act&) { s.setTarget(&o); }, true, {}},
      {AiQueue::AI_Flee, "nothing to flee from", {}, false, {}},
      // A character without a model has no step to take.
      {AiQueue::AI_Dodge, "no step back", {}, true, {}},
      {AiQueue::AI_Output, "without a listener: taken", [](Npc&, Npc&, Act& a) { a.s0 = "DIA_1"; }, false,
       [](Npc& s, Npc&) {
         // Speaking also moves the face: the head receives one VISEME morph at full intensity,
         // even with nobody to listen.
         const auto& face = s.visual.headAttach().view.lastMorph();
         ASSERT_EQ(face.count, 1u);
         EXPECT_EQ(face.name, "VISEME");
         EXPECT_EQ(face.intensity, 1.0f);
       }},
      {AiQueue::AI_Output, "a far character takes it silently", [](Npc& s, Npc& o, Act& a) {
         a.target = &o;
         // Under this policy the line counts as done, but neither the face nor the pipe is
         // touched, so its effects are skipped and not postponed.
         s.setProcessPolicy(NpcProcessPolicy::AiFar2);
       }, false, [&](Npc& s, Npc&) {
         EXPECT_EQ(s.visual.headAttach().view.lastMorph().count, 0u);
         EXPECT_TRUE(pipe.calls.empty());
       }},
      {AiQueue::AI_Output, "the pipe refuses", [&](Npc&, Npc& o, Act& a) {
         a.target    = &o;
         // A refused line must not be lost, so the action goes back to the front of the queue.
         pipe.answer = false;
       }, true, {}},
      {AiQueue::AI_Output, "an earlier line waits at the listener", [](Npc&, Npc& o, Act& a) {
         a.target = &o;
         a.i0     = 5;
         Act first = action(AiQueue::AI_Output);
         first.i0  = 4;
         o.aiQueue.pushBack(std::move(first));
       }, true, [&](Npc&, Npc&) { EXPECT_TRUE(pipe.calls.empty()); }},
      {AiQueue::AI_Output, "a speaker that is its own listener waits", [&](Npc& s, Npc&, Act& a) {
         a.target          = &s;
         // The speaker's own barrier lies 100 ms ahead, so the new line waits until the previous
         // one is over.
         s.aiOutputBarrier = now() + 100;
       }, true, {}},
      {AiQueue::AI_OutputSvmOverlay, "an overlay line", [](Npc&, Npc& o, Act& a) { a.target = &o; }, false,
       [&](Npc& s, Npc&) {
         ASSERT_EQ(pipe.calls.size(), 1u);
         EXPECT_EQ(pipe.calls[0].kind, "outputOv");
         EXPECT_EQ(s.visual.headAttach().view.lastMorph().count, 1u);
       }},
      {AiQueue::AI_ProcessInfo, "a partner too far", [](Npc&, Npc& o, Act& a) {
         // At this distance the conversation is dropped, not retried, and the character keeps the
         // pipe it had.
         o.setPosition({2001, 0, 0});
         a.target = &o;
       }, false, [&](Npc& s, Npc&) { EXPECT_EQ(s.outputPipe, &pipe); }},
      {AiQueue::AI_StopProcessInfo, "the pipe refuses to close", [&](Npc&, Npc&, Act&) { pipe.refuseCloses = 1; },
       true, {}},
      {AiQueue::AI_StopProcessInfo, "both partners get the global pipe", [](Npc& s, Npc& o, Act&) {
         // The partner is found through currentOther. Once the pipe agrees to close, both sides
         // switch to the script's global pipe.
         s.currentOther = &o;
       }, false, [&](Npc& s, Npc& o) {
         EXPECT_EQ(s.outputPipe, gs->openAiOuput());
         EXPECT_EQ(o.outputPipe, gs->openAiOuput());
       }},
      {AiQueue::AI_AlignToFp, "a point without a direction", [&](Npc& s, Npc&, Act&) {
         // A zero direction gives nothing to align to, so the action finishes at once.
         s.attachToPoint(&world->addFreePoint({0, 0, 0}, {}, "FP_NODIR"));
       }, false, {}},
      {AiQueue::AI_AlignToWp, "a point behind", [&](Npc& s, Npc&, Act&) {
         // The point faces -x and the character +x, so a single step cannot finish the turn.
         s.attachToPoint(&world->addFreePoint({0, 0, 0}, {-1, 0, 0}, "FP_BACK"));
       }, true, {}},
      {AiQueue::AI_SetWalkMode, "walk mode", [](Npc&, Npc&, Act& a) { a.i0 = WM_Sneak; }, false,
       [](Npc& s, Npc&) { EXPECT_EQ(s.walkMode(), WM_Sneak); }},
      {AiQueue::AI_FinishingMove, "a target that is awake", [](Npc&, Npc& o, Act& a) { a.target = &o; }, false, {}},
      {AiQueue::AI_GotoItem, "without an item", {}, false, [](Npc& s, Npc&) { EXPECT_TRUE(s.go2.empty()); }},
      {AiQueue::AI_PrintScreen, "while speaking", [&](Npc& s, Npc&, Act&) { s.aiOutputBarrier = now() + 1; }, true,
       [&](Npc&, Npc&) { EXPECT_TRUE(pipe.calls.empty()); }},
      {AiQueue::AI_PrintScreen, "after speaking", [](Npc&, Npc&, Act& a) { a.s0 = "HELLO"; }, false,
       [&](Npc&, Npc&) {
         ASSERT_EQ(pipe.calls.size(), 1u);
         EXPECT_EQ(pipe.calls[0].text, "HELLO");
       }},
      {AiQueue::AI_LookAt, "look at a point", [&](Npc& s, Npc& o, Act& a) {
         a.point            = home;
         s.currentLookAtNpc = &o;
       }, false, [&](Npc& s, Npc&) {
         EXPECT_EQ(s.currentLookAt, home);
         EXPECT_EQ(s.currentLookAtNpc, nullptr);
       }},
      {AiQueue::Action(51), "a kind beyond the table is dropped", {}, false, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(int(r.kind)) + ": " + r.what);
    // Assigning in place clears recorded calls and refusals while the pipe keeps its address,
    // which characters hold as outputPipe.
    pipe = ai::RecordingPipe();
    Npc& self  = character();
    Npc& other = character({100, 0, 0});
    Act a      = action(r.kind);
    // Calling an empty std::function throws, so rows without a setup have to be skipped here and
    // those without a check below.
    if (r.setup) r.setup(self, other, a);
    // A second action behind the tested one makes the count meaningful: 1 left means the tested
    // one finished, 2 that it was put back, and 0 that entering a state cleared the rest too.
    Act next = action(AiQueue::AI_SetWalkMode);
    next.i0  = WM_Walk;
    self.aiQueue.pushBack(std::move(a));
    self.aiQueue.pushBack(std::move(next));
    self.nextAiAction(self.aiQueue, 20);
    // Entering a state clears the queue behind it.
    const size_t left = r.kind == AiQueue::AI_StartState ? 0u : r.retried ? 2u : 1u;
    ASSERT_EQ(self.aiQueue.size(), left) << "exactly one pop";
    // The size alone cannot tell which end the action returned to; popping shows that it is ahead
    // of the walk mode change.
    if (r.retried) EXPECT_EQ(self.aiQueue.pop().act, r.kind) << "back at the front";
    if (r.check) r.check(self, other);
  }
}

TEST_F(NpcAiActions, SetNpcsToStateReachesCharactersAround) {
  Npc& caller = character();
  caller.hnpc->senses_range = 1000;
  // Exactly 500 away, as the root of 300² + 400², so the radius given in i0 is inclusive. The next
  // character is also at 500, but straight up, so height counts as well.
  Npc& near = character({300, 0, 400});
  Npc& edge = character({0, 500, 0});
  Npc& out  = character({0, 0, 501});
  Npc& dead = character({10, 0, 0});
  // Well within the radius at 10 cm, so being dead is what excludes this one.
  dead.dead = true;
  Npc& far  = character({0, 0, 1500});
  Act a     = action(AiQueue::AI_SetNpcsToState);
  a.func    = ScriptFn(zsA);
  a.i0      = 500;
  caller.aiQueue.pushBack(std::move(a));
  caller.nextAiAction(caller.aiQueue, 20);
  for (Npc* n : {&near, &edge}) {
    ASSERT_EQ(n->aiQueue.size(), 1u);
    // The characters reached do not change state at once; they get a start action in their own
    // queue, with i0 set to 1 and not to the radius.
    const Act got = n->aiQueue.pop();
    EXPECT_EQ(got.act, AiQueue::AI_StartState);
    EXPECT_EQ(got.func, ScriptFn(zsA));
    EXPECT_EQ(got.i0, 1);
  }
  // The caller's own action was consumed and it does not address itself, so its queue is empty
  // like those of the characters passed over.
  for (Npc* n : {&caller, &out, &dead, &far}) EXPECT_EQ(n->aiQueue.size(), 0u);
}

TEST_F(NpcAiActions, WalkTargetsArriveAtTheirDistance) {
  // A character at the origin walks toward a target along +x: arrived, the walk stops and the
  // step reports false; else it walks on and reports true.
  Npc& fist = character({70, 0, 0});
  // The reach depends on weapons, so both this target and the walker below have fists drawn;
  // arrival then falls between 69 and 71 cm.
  fist.weaponSt = WeaponState::Fist;
  struct Row {
    const char* what;
    std::function<void(Npc&)> set;
    bool arrived;
  };
  const std::vector<Row> rows = {
      {"a point at 59 cm", [](Npc& n) { n.go2.set(Vantor::Vec3{59, 0, 0}); }, true},
      {"a point at 61 cm", [](Npc& n) { n.go2.set(Vantor::Vec3{61, 0, 0}); }, false},
      {"a free point at 59 cm", [&](Npc& n) { n.go2.set(&world->addFreePoint({59, 0, 0}, {}, "FP_59"), Npc::GT_Way); },
       true},
      {"a point another stands on, at 160 cm", [&](Npc& n) {
         const WayPoint& p = world->addFreePoint({160, 0, 0}, {}, "FP_160");
         // The point counts as used by more than the walker, which widens the arrival distance:
         // 160 cm is enough here, where 61 cm was too far for a plain position. useCount can be
         // written through a const reference, so it is mutable.
         p.useCount        = 2;
         n.go2.set(&p, Npc::GT_Way);
       }, true},
      {"... at 170 cm", [&](Npc& n) {
         const WayPoint& p = world->addFreePoint({170, 0, 0}, {}, "FP_170");
         p.useCount        = 2;
         n.go2.set(&p, Npc::GT_Way);
       }, false},
      {"a character within the fist reach", [&](Npc& n) {
         fist.setPosition({69, 0, 0});
         n.go2.set(&fist, Npc::GT_Way);
       }, true},
      {"a character beyond it", [&](Npc& n) {
         fist.setPosition({71, 0, 0});
         n.go2.set(&fist, Npc::GT_Way);
       }, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Npc& n = character();
    n.weaponSt = WeaponState::Fist;
    r.set(n);
    EXPECT_EQ(n.implGoTo(20), !r.arrived);
    EXPECT_EQ(n.go2.empty(), r.arrived);
  }

  // A runner keeps running, and nothing to walk to is no walk.
  Npc& runner = character();
  // A flight has no destination, so no distance ends it and the step keeps reporting true.
  runner.go2.setFlee();
  EXPECT_TRUE(runner.implGoTo(20));
  EXPECT_EQ(runner.go2.flag, Npc::GT_Flee);
  EXPECT_FALSE(character().implGoTo(20));
}

TEST_F(NpcAiActions, FleeingPicksTheFarthestUsablePointOrRunsStraightAway) {
  // The runner stands at the origin facing +x and turns 7.2 degrees a tick. Of the net's points
  // only "WP_B" qualifies as the farthest from an enemy behind: "WP_WET" lies under water,
  // "WP_FAR" beyond 500 cm and "WP_USED" is taken.
  skarda::WayNet net = WorldKit::makeNet({{"WP_A", 300, 0, 0},
                                          {"WP_B", 100, 0, 400},
                                          {"WP_WET", 450, 0, 0},
                                          {"WP_FAR", 700, 0, 0},
                                          {"WP_USED", 480, 0, 100}},
                                         {{0, 1}, {1, 2}, {2, 3}, {3, 4}});
  // Marked before the net is handed to the world. WP_WET is 450 cm from the runner and WP_USED
  // about 490, against about 412 for WP_B, so being wet or taken is what rules them out.
  net.points[2]->under_water = true;
  world->setWayNet(net);
  world->findWayPoint("WP_USED")->useCount = 1;
  const Vantor::Vec3 pointB                = world->findWayPoint("WP_B")->position();

  struct Row {
    const char* what;
    Vantor::Vec3 enemy;
    std::function<void(Npc&)> setup;
    bool done;        // the flee step reported true
    float heading;    // after the step
    bool runs;        // the walk target is the flight
  };
  // WP_B lies about 76 degrees to the positive side, hence +7.2 after one step. A standing runner
  // finishes turning before it runs, so those rows report false and have no walk target. With the
  // enemy at (200, 0, 350), WP_B is about 112 cm from it but 412 from the runner; the way straight
  // off is near -120 degrees, hence -7.2. With the enemy at -x, straight away is +x, where the
  // runner already faces.
  const std::vector<Row> rows = {
      {"toward the farthest point, turning first", {-100, 0, 0}, {}, false, 7.2f, false},
      {"that point hidden: the next best lies ahead", {-100, 0, 0}, [&](Npc&) {
         // The crate encloses the point itself, so it can no longer be seen and WP_A straight
         // ahead is chosen.
         world->setPhysic(std::make_unique<DynamicWorld>(*world, game_kit::stage::crates({pointB}, 40)));
       }, true, 0, true},
      {"already running: turns without animation and goes on", {-100, 0, 0}, [](Npc& n) { n.go2.setFlee(); },
       true, 7.2f, true},
      {"another walk is given up", {-100, 0, 0}, [](Npc& n) { n.go2.set(Vantor::Vec3{0, 0, 900}); }, false, 7.2f,
       false},
      {"the enemy nearer the best point than the runner: straight away", {200, 0, 350}, {}, false, -7.2f, false},
      {"nowhere to go: straight away", {-100, 0, 0}, [](Npc& n) { n.sensesRange = 50; }, true, 0, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Npc& n     = character();
    Npc& enemy = character(r.enemy);
    n.setTarget(&enemy);
    // Removes the crate left by an earlier row before the setup runs, as the setup may install a
    // new physics world.
    world->setPhysic(nullptr);
    if (r.setup) r.setup(n);
    EXPECT_EQ(n.implAiFlee(20), r.done);
    EXPECT_NEAR(n.rotation(), r.heading, 1e-3);
    EXPECT_EQ(n.go2.flag == Npc::GT_Flee, r.runs);
    // While the runner is still turning, an earlier walk must be gone too and not merely differ
    // from a flight.
    if (!r.runs) EXPECT_TRUE(n.go2.empty());
  }
  EXPECT_TRUE(character().implAiFlee(20)) << "nothing to flee from";
}

TEST_F(NpcAiActions, LaddersAtTheFootOfThePath) {
  skarda::WayNet net = WorldKit::makeNet({{"WP_FOOT", 0, 0, 0}, {"WP_TOP", 0, 400, 0}}, {{0, 1}});
  world->setWayNet(net);
  const WayPoint* foot = world->findWayPoint("WP_FOOT");
  const WayPoint* top  = world->findWayPoint("WP_TOP");
  // setGoToLadder reports handled when the ladder takes over the step, which covers waiting for it
  // as well as mounting it. attached tells the two apart, and the path loses its point only on
  // mounting.
  struct Row {
    const char* what;
    Vantor::Vec3 at;
    bool busy, nextIsTarget;
    bool handled, attached;
    size_t pathLeft;
  };
  const Row rows[] = {
      {"free and near: mounted, the point leaves the path", {100, 0, 0}, false, true, true, true, 0},
      {"busy: waits at the foot", {100, 0, 0}, true, true, true, false, 1},
      {"farther than 165 cm", {170, 0, 0}, false, true, false, false, 1},
      {"the walk target is not the path's next point", {100, 0, 0}, false, false, false, false, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Interactive ladder;
    ladder.vobType = int32_t(skarda::VirtualObjectType::oCMobLadder);
    ladder.setPosition({0, 0, 0});
    // The waypoint's ladder link is not writable through the const pointer that the lookup result
    // is kept in, so the cast is needed here and for the reset below.
    const_cast<WayPoint*>(top)->ladder = &ladder;
    Npc& n = character(r.at);
    Npc& other = character();
    // Another character takes the ladder first, so the tested one finds it occupied.
    if (r.busy) ASSERT_TRUE(other.setInteraction(&ladder));
    n.wayPath.add(top);
    n.go2.set(r.nextIsTarget ? top : foot, Npc::GT_Way);
    EXPECT_EQ(n.setGoToLadder(), r.handled);
    EXPECT_EQ(n.currentInteract == &ladder, r.attached);
    EXPECT_EQ(n.wayPath.size(), r.pathLeft);
    // The ladder is local to this loop pass, while the characters and the waypoint live on in the
    // world. Both characters let go of it and the link is cleared before it is destroyed.
    for (Npc* c : {&n, &other})
      if (c->currentInteract != nullptr) c->setInteraction(nullptr, true);
    const_cast<WayPoint*>(top)->ladder = nullptr;
  }
}

class NpcAiTurn : public NpcAiFixture {};

TEST_F(NpcAiTurn, RotateTowardADirection) {
  // The fighter turns 360 degrees per second: 7.2 degrees in a 20 ms tick.
  struct Row {
    const char* what;
    float heading, target;  // degrees
    Turn anim;
    bool turning;
    float after;
  };
  // One step is 360 * 0.02 = 7.2 degrees, and a remainder within 14.4 is finished at once, so 14
  // snaps to 14 while 30 advances to 7.2 and still reports turning. The animation kind changes
  // neither the step nor the result, and the sign of the target gives the side.
  const std::vector<Row> rows = {
      {"within twice a step: done exactly", 0, 14, Turn::Std, false, 14},
      {"a step to the left", 0, 30, Turn::Std, true, 7.2f},
      {"a step to the right", 0, -30, Turn::Std, true, -7.2f},
      {"without animation", 0, 30, Turn::None, true, 7.2f},
      {"far behind, without animation", 0, 170, Turn::None, true, 7.2f},
      {"far behind, turning on the spot", 0, 170, Turn::Std, true, 7.2f},
      {"far behind, whirling", 0, -170, Turn::Whirl, true, -7.2f},
      {"a full turn around counts as done", 0, 360, Turn::Std, false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Npc& n        = character({}, r.heading);
    // rotateTo takes a direction on the ground plane and not an angle, so heading 0 is +x and
    // positive headings turn toward +z.
    const float t = r.target * float(M_PI) / 180.f;
    EXPECT_EQ(n.rotateTo(std::cos(t), std::sin(t), n.turnSpeed(), r.anim, 20), r.turning);
    EXPECT_NEAR(n.rotation(), r.after, 1e-3);
  }

  Npc& n = character();
  EXPECT_FALSE(n.rotateTo(0, 0, 360, Turn::Std, 20)) << "no direction";
  // The direction is 90 degrees off and would need a turn, so the false result and the unchanged
  // rotation come from the lying stance.
  hold(n, BS_LIE);
  EXPECT_FALSE(n.rotateTo(0, 1, 360, Turn::Std, 20)) << "a lying character does not turn";
  EXPECT_EQ(n.rotation(), 0);

  // The turning family: toward, whirling, away, and a point's direction.
  Npc& a = character();
  Npc& b = character({0, 0, 100});
  EXPECT_TRUE(a.implTurnTo(b, 20));
  EXPECT_NEAR(a.rotation(), 7.2f, 1e-3);
  // The other stands at 90 degrees, so away from it is -90. From 7.2 one step in that direction
  // brings the heading back to 0.
  EXPECT_TRUE(a.implTurnAway(b, 20));
  EXPECT_NEAR(a.rotation(), 0, 1e-3);
  EXPECT_FALSE(a.implTurnTo(a, 20));
  // The cast selects the waypoint overload. A missing point gives nothing to turn to and counts as
  // done.
  EXPECT_FALSE(a.implTurnTo(static_cast<const WayPoint*>(nullptr), Turn::Std, 20));
  EXPECT_FALSE(a.implTurnTo(world->findPoint("FP_HOME"), Turn::Std, 20)) << "already facing its way";
}

}  // namespace
