/*
 * Drives Pose, the list of playing animation layers, through small made-up sequence sets and
 * compares what plays, in which body state and since which tick. A PoseModel holds the sequences
 * and bones, a Bound joins a pose and a solver to it, and starting, updating and processLayers
 * take explicit ticks, so the tests set the time themselves. setAnimItem and setAnimRotate take an
 * Npc instead of a tick, which is why the world's tick count is set before them. A start decides
 * on refusals and transitions; a finished sequence moves on to its successor when processLayers
 * runs at a later tick. expectCounters then recounts the layers to catch totals that drifted.
 */
#include "graphics/mesh/pose.h"
#include "graphics/mesh/animationsolver.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/logcapture.h>
#include <game_kit/meshes/posefixture.h>
#include <skarda_kit/anim_man_builder.h>
#include <skarda_kit/byte_writer.h>
#include <skarda_kit/chunk_builder.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

using game_kit::AnimSpec;
using game_kit::PoseModel;
using skarda::AnimationFlags;
using skarda::MdsEventType;

using Bound = game_kit::PoseOnModel;

// The locomotion set: loops, transitions between them and into standing, all on layer 1.
std::vector<AnimSpec> walkSet() {
  // A loop names itself as next and so goes on without end, a transition names the sequence it
  // leads into, and T_ONCE names none, so it just ends. The names themselves matter too: with
  // S_WALK playing, a start of S_RUN finds T_WALK_2_RUN by its name.
  return {
      {.name = "S_WALK", .next = "S_WALK"},        {.name = "S_RUN", .next = "S_RUN"},
      {.name = "S_IDLE", .next = "S_IDLE"},        {.name = "T_WALK_2_RUN", .next = "S_RUN"},
      {.name = "T_RUN_2_STAND", .next = "S_IDLE"}, {.name = "T_ONCE"},
  };
}

// Recounts the three totals from the layer list and compares them with those the pose reports.
// Call it after whatever adds, replaces or removes layers, so that a path which changes the list
// without adjusting a total shows up as a difference.
void expectCounters(const Pose& p) {
  uint8_t ev = 0, fly = 0, trans = 0;
  for (const auto& l : p.layers()) {
    const auto& d = *l.seq->data;
    // A layer adds one here whether one or all three of these lists are filled. The three
    // conditions are independent of each other, so a flying transition with an event counts in all
    // three totals.
    if (!d.events.empty() || !d.mmStartAni.empty() || !d.gfx.empty()) ++ev;
    if (l.seq->isFly()) ++fly;
    if (l.seq->animCls == Animation::Transition) ++trans;
  }
  EXPECT_EQ(p.eventLayers(), ev);
  EXPECT_EQ(p.flyLayers(), fly);
  EXPECT_EQ(p.transitionLayers(), trans);
}

// Pins the raw numbers, because states are combined and compared as bits. A state is a small
// number plus flags: BS_WALK is 1 with BS_FLAG_INTERRUPTABLE, 0x8001, and BS_STAND is both flags
// over number 0, 0x18000. BS_MAX_FLAGS is the two masks together with BS_MAX: 0x18000 + 0xF80 +
// 0x1F = 0x18F9F. BS_MOD_TRANSFORMED, 0x1000, lies outside BS_MOD_MASK.
TEST(PoseValuesTest, EnumerationsHoldTheirNumbers) {
  const std::pair<BodyState, uint32_t> bodyStates[] = {
      {BS_NONE, 0},
      {BS_MOD_HIDDEN, 0x80},
      {BS_MOD_DRUNK, 0x100},
      {BS_MOD_NUTS, 0x200},
      {BS_MOD_BURNING, 0x400},
      {BS_MOD_CONTROLLED, 0x800},
      {BS_MOD_TRANSFORMED, 0x1000},
      {BS_FLAG_INTERRUPTABLE, 0x8000},
      {BS_FLAG_FREEHANDS, 0x10000},
      {BS_STAND, 0x18000},
      {BS_MOD_MASK, 0xF80},
      {BS_FLAG_MASK, 0x18000},
      {BS_WALK, 0x8001},
      {BS_SNEAK, 0x8002},
      {BS_RUN, 3},
      {BS_SPRINT, 4},
      {BS_SWIM, 5},
      {BS_CRAWL, 6},
      {BS_DIVE, 7},
      {BS_JUMP, 8},
      {BS_CLIMB, 0x8009},
      {BS_FALL, 10},
      {BS_SIT, 0x1000B},
      {BS_LIE, 12},
      {BS_INVENTORY, 13},
      {BS_ITEMINTERACT, 0x800E},
      {BS_MOBINTERACT, 15},
      {BS_MOBINTERACT_INTERRUPT, 0x8010},
      {BS_TAKEITEM, 17},
      {BS_DROPITEM, 18},
      {BS_THROWITEM, 19},
      {BS_PICKPOCKET, 0x8014},
      {BS_STUMBLE, 21},
      {BS_UNCONSCIOUS, 22},
      {BS_DEAD, 23},
      {BS_AIMNEAR, 24},
      {BS_AIMFAR, 25},
      {BS_HIT, 0x801A},
      {BS_PARADE, 27},
      {BS_CASTING, 28},
      {BS_PETRIFIED, 29},
      {BS_CONTROLLING, 0x801E},
      {BS_MAX, 31},
      {BS_MAX_FLAGS, 0x18F9F},
  };
  for (const auto& [v, n] : bodyStates) EXPECT_EQ(uint32_t(v), n);
  // Checked while compiling, so a wider underlying type fails the build rather than a test run.
  static_assert(sizeof(WeaponState) == 1 && sizeof(WalkBit) == 1);
  EXPECT_EQ(uint8_t(WeaponState::Mage), 6);
  EXPECT_EQ(uint8_t(WM_Dive), 16);
  EXPECT_EQ(uint8_t(Pose::S_Valid), 2);

  // A pose that was never given a skeleton must still answer its queries: no bones, no node found,
  // zero times and BS_NONE. With no layers it counts as idle, and it asks for an update from the
  // start.
  const Pose p;
  EXPECT_TRUE(p.layers().empty());
  // Room for four layers is there from the beginning, so the first four need no allocation.
  EXPECT_GE(p.layers().capacity(), 4u);
  EXPECT_TRUE(p.needsUpdate());
  EXPECT_EQ(p.boneCount(), 0u);
  EXPECT_EQ(p.bodyState(), BS_NONE);
  EXPECT_TRUE(p.isIdle());
  EXPECT_EQ(p.findNode("BIP01"), Skeleton::none);
  EXPECT_EQ(p.animationTotalTime(), 0u);
  EXPECT_EQ(p.atkTotalTime(), 0u);
}

// The three sequences sit on different layers, so starting one after another stacks them instead
// of replacing the last. That lets a row give up to three body states at once, the i-th going to
// the i-th name.
TEST(PoseQueriesTest, BodyStateAndFlags) {
  const PoseModel m({{.name = "S_A", .next = "S_A", .layer = 1},
                     {.name = "S_B", .next = "S_B", .layer = 2},
                     {.name = "T_C", .layer = 3}},
                    game_kit::chain(2));
  struct Case {
    std::vector<BodyState> states;
    BodyState strongest;
    BodyState flag;
    bool hasFlag;
  };
  // The strongest state is the one with the largest number once modifiers are taken off: of
  // BS_DEAD 23, BS_HIT 0x801A and BS_SIT 0x1000B it is BS_SIT, and a drunk walk reports plain
  // BS_WALK. The flag question is not a simple bit test. BS_STAND contains 0x8000, yet asking for
  // BS_FLAG_INTERRUPTABLE alone must give false, because it carries BS_FLAG_FREEHANDS as well.
  const Case cases[] = {
      {{BS_RUN, BS_STAND}, BS_STAND, BS_FLAG_INTERRUPTABLE, false},
      {{BodyState(BS_WALK | BS_MOD_DRUNK)}, BS_WALK, BodyState(BS_FLAG_INTERRUPTABLE | BS_MOD_DRUNK), true},
      {{BS_WALK}, BS_WALK, BS_FLAG_INTERRUPTABLE, true},
      {{BS_STAND}, BS_STAND, BS_FLAG_INTERRUPTABLE, false},
      {{BS_DEAD, BS_HIT, BS_SIT}, BS_SIT, BS_FLAG_FREEHANDS, true},
      {{}, BS_NONE, BS_NONE, false},
  };
  const char* names[] = {"S_A", "S_B", "T_C"};
  for (const auto& c : cases) {
    Bound b(m);
    for (size_t i = 0; i < c.states.size(); ++i) ASSERT_TRUE(b.start(names[i], c.states[i], 10));
    EXPECT_EQ(b.pose.bodyState(), c.strongest) << c.states.size();
    EXPECT_EQ(b.pose.hasStateFlag(c.flag), c.hasFlag) << c.states.size();
  }

  // Standing: exactly one non-transition layer that idles or is one of the walk and run loops.
  Bound b(m);
  // The body state alone does not make a pose stand: S_A runs with BS_STAND, but its sequence has
  // no idle flag and is not a walk or run loop.
  b.start("S_A", BS_STAND, 10);
  EXPECT_FALSE(b.pose.isStanding());
  const PoseModel run({{.name = "S_RUN", .next = "S_RUN"},
                       {.name = "S_X", .next = "S_X", .layer = 2},
                       {.name = "S_IDLE", .next = "S_IDLE", .flags = AnimationFlags::IDLE},
                       {.name = "T_X"}},
                      game_kit::chain(2));
  Bound r(run);
  r.start("S_RUN", BS_RUN, 10);
  EXPECT_TRUE(r.pose.isStanding());
  // S_X is on layer 2, so it joins S_RUN rather than replacing it, and two non-transition layers
  // are one too many for standing.
  r.start("S_X", BS_RUN, 10);
  EXPECT_FALSE(r.pose.isStanding());
  Bound i(run);
  i.start("S_IDLE", BS_STAND, 10);
  EXPECT_TRUE(i.pose.isStanding());
  EXPECT_TRUE(i.pose.isIdle());
  Bound t(run);
  t.start("T_X", BS_STAND, 10);
  EXPECT_FALSE(t.pose.isStanding());
  EXPECT_FALSE(t.pose.isIdle());
}

// The steps of a case share one pose, so each step starts from what the previous one left. Rows
// must keep their ticks in ascending order, as a sequence's age is counted from its start tick.
TEST(PoseStartTest, StartRules) {
  const PoseModel m(walkSet(), game_kit::chain(3));
  struct Step {
    std::string name;
    BodyState bs;
    uint64_t tick;
    Pose::StartHint hint;
    bool result;
    std::string plays;
    BodyState bsAfter;
    uint64_t sAnim;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  // sAnim tells a restart from a mere state change. T_ONCE starts at 100 and lasts 400 ms: at 300
  // it still runs, so just the state becomes BS_JUMP and sAnim stays 100; at 600 it is 500 ms old,
  // so it starts anew with sAnim 600. A refused start must leave the state alone too, as S_WALK at
  // 200 does, while Pose::Force at 250 replaces the transition at once.
  const Case cases[] = {
      {"walk to run through the transition",
       {{"S_WALK", BS_WALK, 100, Pose::NoHint, true, "S_WALK", BS_WALK, 100},
        {"S_RUN", BS_RUN, 200, Pose::NoHint, true, "T_WALK_2_RUN", BS_RUN, 200}}},
      {"standing from a run keeps the run state",
       {{"S_RUN", BS_RUN, 100, Pose::NoHint, true, "S_RUN", BS_RUN, 100},
        {"S_IDLE", BS_STAND, 200, Pose::NoHint, true, "T_RUN_2_STAND", BS_RUN, 200}}},
      {"the same again only changes the state; done, it restarts",
       {{"T_ONCE", BS_RUN, 100, Pose::NoHint, true, "T_ONCE", BS_RUN, 100},
        {"T_ONCE", BS_JUMP, 300, Pose::NoHint, true, "T_ONCE", BS_JUMP, 100},
        {"T_ONCE", BS_FALL, 600, Pose::NoHint, true, "T_ONCE", BS_FALL, 600}}},
      {"a transition that cannot be interrupted needs force",
       {{"T_WALK_2_RUN", BS_RUN, 100, Pose::NoHint, true, "T_WALK_2_RUN", BS_RUN, 100},
        {"S_WALK", BS_WALK, 200, Pose::NoHint, false, "T_WALK_2_RUN", BS_RUN, 100},
        {"S_WALK", BS_WALK, 250, Pose::Force, true, "S_WALK", BS_WALK, 250}}},
      {"a missing sequence starts nothing", {{"S_NONE", BS_RUN, 100, Pose::NoHint, false, "", BS_NONE, 0}}},
  };
  for (const auto& c : cases) {
    Bound b(m);
    for (const auto& s : c.steps) {
      EXPECT_EQ(b.start(s.name, s.bs, s.tick, s.hint), s.result) << c.what << " " << s.name;
      // An empty expected name means no layer at all, so the checks on the first layer have to be
      // skipped.
      if (s.plays.empty()) {
        EXPECT_TRUE(b.pose.layers().empty()) << c.what;
        continue;
      }
      // This has to abort the test, since the next line indexes the first layer.
      ASSERT_EQ(b.pose.layers().size(), 1u) << c.what;
      const auto& l = b.pose.layers()[0];
      EXPECT_EQ(l.seq->name, s.plays) << c.what << " " << s.name;
      EXPECT_EQ(l.bs, s.bsAfter) << c.what << " " << s.name;
      EXPECT_EQ(l.sAnim, s.sAnim) << c.what << " " << s.name;
      expectCounters(b.pose);
    }
  }

  // The transition moves on to its next once it finished (10 frames at 25 fps: 400 ms).
  Bound b(m);
  // The transition starts at 200 and so ends at 600: at 500 it still plays, at 601 it gives way.
  // S_RUN then counts from 601, the tick of processing, not from the end at 600, and takes over
  // the transition's body state.
  b.start("S_WALK", BS_WALK, 100);
  b.start("S_RUN", BS_RUN, 200);
  b.pose.processLayers(b.solver, 500);
  EXPECT_EQ(b.playing(), std::vector<std::string>{"T_WALK_2_RUN"});
  b.pose.processLayers(b.solver, 601);
  EXPECT_EQ(b.playing(), std::vector<std::string>{"S_RUN"});
  EXPECT_EQ(b.pose.layers()[0].sAnim, 601u);
  EXPECT_EQ(b.pose.layers()[0].bs, BS_RUN);
  expectCounters(b.pose);
}

TEST(PoseStartTest, LayersKeepTheirNumberOrder) {
  const PoseModel m({{.name = "S_A", .next = "S_A", .layer = 5},
                     {.name = "S_B", .next = "S_B", .layer = 1},
                     {.name = "S_C", .next = "S_C", .layer = 3},
                     {.name = "S_D", .next = "S_D", .layer = 3}},
                    game_kit::chain(2));
  Bound b(m);
  // Started in the order 5, 1, 3, the layers must be listed as 1, 3, 5, so the place comes from
  // the layer number and not from the time of the start.
  b.start("S_A", BS_RUN, 1);
  b.start("S_B", BS_RUN, 2);
  b.start("S_C", BS_RUN, 3);
  EXPECT_EQ(b.playing(), (std::vector<std::string>{"S_B", "S_C", "S_A"}));
  // A replacement keeps the layer's place.
  b.start("S_D", BS_RUN, 4);
  EXPECT_EQ(b.playing(), (std::vector<std::string>{"S_B", "S_D", "S_A"}));
}

TEST(PoseStartTest, SwimmingTwiceInOneTickSkipsTheTransition) {
  const PoseModel m({{.name = "S_SWIM", .next = "S_SWIM"},
                     {.name = "S_SWIMF", .next = "S_SWIMF"},
                     {.name = "T_SWIM_2_SWIMF", .next = "S_SWIMF"}},
                    game_kit::chain(2));
  Bound same(m);
  // Both starts fall on tick 100, so S_SWIMF comes in directly although T_SWIM_2_SWIMF exists. One
  // tick later, in the second pose, the same pair goes through the transition.
  same.start("S_SWIM", BS_SWIM, 100);
  same.start("S_SWIMF", BS_SWIM, 100);
  EXPECT_EQ(same.playing(), std::vector<std::string>{"S_SWIMF"});
  Bound later(m);
  later.start("S_SWIM", BS_SWIM, 100);
  later.start("S_SWIMF", BS_SWIM, 101);
  EXPECT_EQ(later.playing(), std::vector<std::string>{"T_SWIM_2_SWIMF"});
}

TEST(PoseStopTest, StopRules) {
  const PoseModel m({{.name = "S_A", .next = "S_A", .layer = 1},
                     {.name = "S_B", .next = "S_B", .layer = 2},
                     {.name = "S_C", .next = "S_C", .layer = 3},
                     {.name = "S_D", .next = "S_D", .layer = 4}},
                    game_kit::chain(2));
  // The four states are picked so that the stops split them differently. stopWalkAnim takes
  // BS_WALK and BS_RUN; interrupt takes BS_WALK 0x8001 and BS_STAND 0x18000, which both contain
  // 0x8000, and leaves BS_RUN 3 and BS_DEAD 23.
  auto fill = [&](Bound& b) {
    b.start("S_A", BS_WALK, 1);
    b.start("S_B", BS_STAND, 1);
    b.start("S_C", BS_RUN, 1);
    b.start("S_D", BS_DEAD, 1);
  };
  struct Case {
    const char* what;
    std::function<bool(Pose&)> stop;
    bool result;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {"by name", [](Pose& p) { return p.stopAnim("S_C"); }, true, {"S_A", "S_B", "S_D"}},
      {"unknown name", [](Pose& p) { return p.stopAnim("S_X"); }, false, {"S_A", "S_B", "S_C", "S_D"}},
      {"empty name stops all", [](Pose& p) { return p.stopAnim(""); }, true, {}},
      {"walking layers", [](Pose& p) { return p.stopWalkAnim(); }, true, {"S_B", "S_D"}},
      {"interruptable layers",
       [](Pose& p) {
         // The table wants a bool from each row, so calls whose outcome is not checked just report
         // true.
         p.interrupt();
         return true;
       },
       true,
       {"S_C", "S_D"}},
      {"all",
       [](Pose& p) {
         p.stopAllAnim();
         return true;
       },
       true,
       {}},
  };
  for (const auto& c : cases) {
    Bound b(m);
    fill(b);
    EXPECT_EQ(c.stop(b.pose), c.result) << c.what;
    EXPECT_EQ(b.playing(), c.left) << c.what;
    expectCounters(b.pose);
  }
}

TEST(PoseLayersTest, FinishedTransitionsMoveOn) {
  const PoseModel m({{.name = "S_BASE", .next = "S_BASE", .layer = 1},
                     {.name = "T_GONE", .layer = 2},
                     {.name = "T_ON", .next = "S_AFTER", .layer = 3},
                     {.name = "S_AFTER", .next = "S_AFTER", .layer = 3},
                     {.name = "T_STUMBLE", .next = "S_AFTER", .layer = 4}},
                    game_kit::chain(3));
  Bound b(m);
  b.start("S_BASE", BS_RUN, 100);
  b.start("T_GONE", BS_RUN, 100);
  b.start("T_ON", BS_JUMP, 100);
  b.start("T_STUMBLE", BS_STUMBLE, 100);
  // The second update leaves the bones sampled at 350, which is the pose later blending starts
  // from. All four sequences began at 100 and last 400 ms, so 501 is past their end. The sBlend of
  // 250 expected below runs to the last update at 350, not to 501.
  b.pose.update(300, false);
  b.pose.update(350, false);
  // Makes sure the bone was sampled first; otherwise the change to S_Old below would prove
  // nothing.
  ASSERT_EQ(b.pose.sampleStatus(0), Pose::S_Valid);
  b.pose.processLayers(b.solver, 501);
  // The dropped layer's bones become the blend source again.
  EXPECT_EQ(b.pose.sampleStatus(0), Pose::S_Old);
  // The first goes, the second moves on, the stumble loses its state.
  EXPECT_EQ(b.playing(), (std::vector<std::string>{"S_BASE", "S_AFTER", "S_AFTER"}));
  EXPECT_EQ(b.pose.layers()[1].bs, BS_JUMP);
  EXPECT_EQ(b.pose.layers()[2].bs, BS_NONE);
  // The layers below the dropped one blend again from the pose they stood in.
  EXPECT_EQ(b.pose.layers()[0].sBlend, 350u - 100u);
  expectCounters(b.pose);
}

// Mixes starts, stops, item use, updates and processing at random and recounts after each step, to
// reach orders of calls that the fixed cases do not list. The set has a flying sequence, one with
// an event and several transitions, so each total has something to count. The potion sequences are
// absent from the name list and enter through setAnimItem.
TEST(PoseLayersTest, BookkeepingFollowsEveryChange) {
  AnimSpec fly{.name = "T_FLY", .layer = 2, .flags = AnimationFlags::FLY};
  AnimSpec ev{.name = "S_EV", .next = "S_EV", .layer = 3};
  ev.events = {game_kit::eventAt(MdsEventType::ITEM_INSERT, {2})};
  const PoseModel m({{.name = "S_RUN", .next = "S_RUN"},
                     {.name = "S_WALK", .next = "S_WALK"},
                     {.name = "T_WALK_2_RUN", .next = "S_RUN"},
                     fly,
                     ev,
                     {.name = "T_TURN", .next = "T_TURN", .layer = 4},
                     {.name = "T_POTION_STAND_2_S0", .next = "S_POTION_S0", .layer = 5},
                     {.name = "S_POTION_S0", .next = "S_POTION_S0", .layer = 5},
                     {.name = "T_POTION_S0_2_STAND", .layer = 5}},
                    game_kit::chain(3));
  World w("w");
  Npc npc(w, size_t(-1), "");
  Bound b(m);
  // The fixed seed lets a failure come back at the same step when the same build runs again.
  std::mt19937 rng(59);
  const char* names[] = {"S_RUN", "S_WALK", "T_WALK_2_RUN", "T_FLY", "S_EV", "T_TURN"};
  uint64_t tick       = 1;
  for (int step = 0; step < 400; ++step) {
    // The advance is 0 to 299 ms, so several calls can fall on one tick, and a 400 ms sequence is
    // met both unfinished and finished. The world gets the same tick, because setAnimItem is
    // handed the npc and not a time.
    tick += rng() % 300;
    w.setTickCount(tick);
    switch (rng() % 9) {
      case 0:
      case 1:
        // The result is ignored on purpose: a refused start is a valid step, and the totals must
        // hold after it as well. Two of the nine draws lead here, so layers are added often enough
        // for the stops to have work.
        b.start(names[rng() % 6], BS_RUN, tick, rng() % 2 ? Pose::Force : Pose::NoHint);
        break;
      case 2:
        b.pose.stopAnim(names[rng() % 6]);
        break;
      case 3:
        b.pose.processLayers(b.solver, tick);
        break;
      case 4:
        b.pose.setAnimItem(b.solver, npc, "POTION", 0);
        break;
      case 5:
        b.pose.stopItemStateAnim(b.solver, tick);
        break;
      case 6:
        b.pose.update(tick, false);
        break;
      case 7:
        b.pose.stopWalkAnim();
        break;
      case 8:
        b.pose.interrupt();
        break;
    }
    expectCounters(b.pose);
    // A failed EXPECT in the helper does not stop the loop. Ending here names the first bad step
    // instead of repeating its mismatch for the rest of the 400.
    if (testing::Test::HasFailure()) FAIL() << "step " << step;
  }
}

TEST(PoseItemTest, PotionStatesUpAndDown) {
  const PoseModel m({{.name = "S_RUN", .next = "S_RUN", .layer = 1},
                     {.name = "T_POTION_STAND_2_S0", .next = "S_POTION_S0"},
                     {.name = "S_POTION_S0", .next = "S_POTION_S0"},
                     {.name = "T_POTION_S0_2_S1", .next = "S_POTION_S1"},
                     {.name = "S_POTION_S1", .next = "S_POTION_S1"},
                     {.name = "T_POTION_S1_2_S0", .next = "S_POTION_S0"},
                     {.name = "T_POTION_S0_2_STAND"}},
                    game_kit::chain(2));
  World w("w");
  Npc npc(w, size_t(-1), "");
  w.setTickCount(1000);
  Bound b(m);
  // The request is for state 1, but the way there goes through state 0. While T_POTION_STAND_2_S0
  // plays, itemUseState is already 0, the state being entered, and itemUseDestState keeps the 1
  // still to be reached.
  ASSERT_NE(b.pose.setAnimItem(b.solver, npc, "POTION", 1), nullptr);
  EXPECT_EQ(b.playing(), std::vector<std::string>{"T_POTION_STAND_2_S0"});
  EXPECT_EQ(b.pose.layers()[0].bs, BS_ITEMINTERACT);
  EXPECT_EQ(b.pose.itemUseState(), 0);
  EXPECT_EQ(b.pose.itemUseDestState(), 1);
  // The first transition ran from 1000 to 1400. Its next is S_POTION_S0, but the destination 1 is
  // not reached yet, so the step to S1 plays instead.
  b.pose.processLayers(b.solver, 1500);
  EXPECT_EQ(b.playing(), std::vector<std::string>{"T_POTION_S0_2_S1"});
  EXPECT_EQ(b.pose.itemUseState(), 1);
  // At its destination the layer goes on to the state's own sequence, which then repeats.
  b.pose.processLayers(b.solver, 2000);
  EXPECT_EQ(b.playing(), std::vector<std::string>{"S_POTION_S1"});
  EXPECT_EQ(b.pose.itemUseState(), 1);

  // Any start on the item layer leaves the item use instead.
  EXPECT_FALSE(b.start("S_RUN", BS_RUN, 2100, Pose::Force));
  // The forced S_RUN was refused and the destination became -1, which sends the item down one
  // state at a time: 1 to 0 at once, then 0 to -1 when that transition ends at 2500.
  EXPECT_EQ(b.pose.itemUseDestState(), -1);
  EXPECT_EQ(b.playing(), std::vector<std::string>{"T_POTION_S1_2_S0"});
  EXPECT_EQ(b.pose.itemUseState(), 0);
  b.pose.processLayers(b.solver, 2600);
  EXPECT_EQ(b.playing(), std::vector<std::string>{"T_POTION_S0_2_STAND"});
  EXPECT_EQ(b.pose.itemUseState(), -1);
  b.pose.processLayers(b.solver, 3100);
  EXPECT_TRUE(b.playing().empty());
  // With no item layer left, asking to leave the item use again still succeeds.
  EXPECT_TRUE(b.pose.stopItemStateAnim(b.solver, 3200));
  expectCounters(b.pose);

  // With a way straight to standing, that one is taken.
  const PoseModel direct({{.name = "T_POTION_STAND_2_S0"},
                          {.name = "T_POTION_S0_2_S1"},
                          {.name = "T_POTION_S1_2_STAND"},
                          {.name = "T_POTION_S1_2_S0"}},
                         game_kit::chain(2));
  // The world's tick is still 1000, so the first transition is over at 1500 and state 1 is being
  // entered when the stop comes at 1600. Both T_POTION_S1_2_S0 and T_POTION_S1_2_STAND would fit
  // there.
  Bound d(direct);
  d.pose.setAnimItem(d.solver, npc, "POTION", 1);
  d.pose.processLayers(d.solver, 1500);
  d.pose.stopItemStateAnim(d.solver, 1600);
  EXPECT_EQ(d.playing(), std::vector<std::string>{"T_POTION_S1_2_STAND"});
  // The direct way also lowers the state by one, from 1 to 0, and not to -1, although it leads to
  // standing. That 0 is what lets the stop below clear the layer.
  EXPECT_EQ(d.pose.itemUseState(), 0);
  // Item layers stay while the item state is not 0 when everything else stops.
  d.pose.stopAnim("");
  EXPECT_TRUE(d.playing().empty());
}

TEST(PoseRotateTest, TurnsOnlyFromStanding) {
  const PoseModel m({{.name = "S_IDLE", .next = "S_IDLE", .layer = 1},
                     {.name = "T_RUNTURNL", .next = "T_RUNTURNL", .layer = 20},
                     {.name = "T_RUNTURNR", .next = "T_RUNTURNR", .layer = 20},
                     {.name = "T_SURPRISE_CW", .layer = 20},
                     {.name = "S_WALKL", .next = "S_WALKL", .layer = 1}},
                    game_kit::chain(2));
  World w("w");
  Npc npc(w, size_t(-1), "");
  w.setTickCount(100);
  Bound b(m);
  // With no layer playing the pose does not stand, so the request is dropped and not remembered:
  // the turn appears after a second call, once S_IDLE plays.
  b.pose.setAnimRotate(b.solver, npc, WeaponState::NoWeapon, AnimationSolver::Std, -1);
  EXPECT_TRUE(b.playing().empty());
  b.start("S_IDLE", BS_STAND, 100);
  b.pose.setAnimRotate(b.solver, npc, WeaponState::NoWeapon, AnimationSolver::Std, -1);
  EXPECT_EQ(b.playing(), (std::vector<std::string>{"S_IDLE", "T_RUNTURNL"}));
  ASSERT_NE(b.pose.rotationSequence(), nullptr);
  EXPECT_EQ(b.pose.rotationSequence()->name, "T_RUNTURNL");
  // The turn repeats itself when it finishes.
  b.pose.processLayers(b.solver, 1000);
  EXPECT_EQ(b.playing(), (std::vector<std::string>{"S_IDLE", "T_RUNTURNL"}));
  // Standing on its own layer still, the other direction replaces the turn.
  b.pose.setAnimRotate(b.solver, npc, WeaponState::NoWeapon, AnimationSolver::Std, 1);
  EXPECT_EQ(b.playing(), (std::vector<std::string>{"S_IDLE", "T_RUNTURNR"}));
  EXPECT_EQ(b.pose.rotationSequence()->name, "T_RUNTURNR");
  // Direction 0 ends the turn. S_IDLE was on layer 1 all along, the turn on layer 20, so it
  // remains.
  b.pose.setAnimRotate(b.solver, npc, WeaponState::NoWeapon, AnimationSolver::Std, 0);
  EXPECT_EQ(b.playing(), std::vector<std::string>{"S_IDLE"});
  EXPECT_EQ(b.pose.rotationSequence(), nullptr);
  b.pose.setAnimRotate(b.solver, npc, WeaponState::NoWeapon, AnimationSolver::Whirl, 1);
  EXPECT_EQ(b.playing(), (std::vector<std::string>{"S_IDLE", "T_SURPRISE_CW"}));
  expectCounters(b.pose);

  // A turn on the standing layer itself replaces it; its free-hands state is not standing, so
  // further turns wait until a stop.
  const PoseModel one({{.name = "S_IDLE", .next = "S_IDLE"},
                       {.name = "T_RUNTURNL", .next = "T_RUNTURNL"},
                       {.name = "T_RUNTURNR", .next = "T_RUNTURNR"}},
                      game_kit::chain(2));
  Bound o(one);
  // Here idle and both turns share layer 1. Ending the turn therefore leaves nothing playing, as
  // S_IDLE was replaced and is not brought back.
  o.start("S_IDLE", BS_STAND, 100);
  o.pose.setAnimRotate(o.solver, npc, WeaponState::NoWeapon, AnimationSolver::Std, -1);
  EXPECT_EQ(o.playing(), std::vector<std::string>{"T_RUNTURNL"});
  EXPECT_EQ(o.pose.layers()[0].bs, BS_FLAG_FREEHANDS);
  o.pose.setAnimRotate(o.solver, npc, WeaponState::NoWeapon, AnimationSolver::Std, 1);
  EXPECT_EQ(o.playing(), std::vector<std::string>{"T_RUNTURNL"});
  o.pose.setAnimRotate(o.solver, npc, WeaponState::NoWeapon, AnimationSolver::Std, 0);
  EXPECT_TRUE(o.playing().empty());
  EXPECT_EQ(o.pose.rotationSequence(), nullptr);

  // Layer 20 is free and T_RUNTURNR exists in this model, so it is the walking state that keeps
  // the turn from starting.
  Bound walking(m);
  walking.start("S_WALKL", BS_WALK, 100);
  walking.pose.setAnimRotate(walking.solver, npc, WeaponState::NoWeapon, AnimationSolver::Std, 1);
  EXPECT_EQ(walking.playing(), std::vector<std::string>{"S_WALKL"});
}

}  // namespace
