/*
 * Checks how a character picks its daily routine entry and how a script state is entered, started,
 * looped and left. The routine tests need nothing but a world and its clock. The state tests build
 * a small script whose functions count their own runs in variables such as ZS_A_RUNS, and the
 * tests read those back. Two clocks are set by hand: the world time decides routine entries and
 * when a state's eTime has come, while the tick count paces perception and the state loop.
 */
#include "../shell/gamescriptfixture.h"

#include "world/objects/npc.h"
#include "world/waypoint.h"
#include "world/world.h"

#include <game_kit/gamescripts.h>
#include <game_kit/world/aistage.h>
#include <skarda/addon/npc.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr gtime hour = 3'600'000, minute = 60'000, day = 24 * hour;

// Daily routine entries by clock time alone: no script needed.
TEST(NpcStateRoutine, CurrentEntryAndItsEnd) {
  World w("ROUTINE.ZEN");
  w.addFreePoint({0, 0, 0}, {}, "FP_HOME");
  struct Entry {
    gtime start, end;
  };
  struct Row {
    const char* what;
    std::vector<Entry> entries;
    gtime now;     // absolute clock
    int current;   // index in the given order; -1 for the shared empty entry
    gtime end;     // absolute end of that entry
  };
  // A later day is used so that the expected ends are seen to be absolute times and not just clock
  // times.
  const gtime d3 = 3 * day;
  // The 22:00 to 06:00 entry ends on the next day when asked at 23:00, but on the same day at
  // 03:00. Outside all windows the distance back to the start decides: at 05:00 it is 23 hours to
  // 06:00 but 17 to 12:00, so the second entry wins. With equal starts the later entry in the list
  // is taken.
  const std::vector<Row> rows = {
      {"a night entry at 23:00", {{22 * hour, 6 * hour}}, d3 + 23 * hour, 0, d3 + day + 6 * hour},
      {"a night entry at 03:00", {{22 * hour, 6 * hour}}, d3 + 3 * hour, 0, d3 + 6 * hour},
      {"a day window", {{8 * hour, 12 * hour + 30 * minute}}, d3 + 9 * hour, 0, d3 + 12 * hour + 30 * minute},
      {"an entry ending at midnight", {{18 * hour, 0}}, d3 + 19 * hour, 0, d3 + day},
      {"start equals end ends at once", {{8 * hour, 8 * hour}}, d3 + 10 * hour, 0, d3 + 10 * hour},
      {"zero to zero ends at the next midnight", {{0, 0}}, d3 + 10 * hour, 0, d3 + day},
      {"between entries the shortest way back wins", {{6 * hour, 12 * hour}, {12 * hour, 18 * hour}},
       d3 + 5 * hour, 1, d3 + 18 * hour},
      // An end already passed today lies on the next day.
      {"equal distance back: the later entry", {{6 * hour, 7 * hour}, {6 * hour, 8 * hour}}, d3 + 9 * hour, 1,
       d3 + day + 8 * hour},
      {"overlapping windows: the first in order", {{6 * hour, 12 * hour}, {8 * hour, 10 * hour}}, d3 + 9 * hour, 0,
       d3 + 12 * hour},
      {"no entries", {}, d3 + 9 * hour, -1, d3 + day},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // A new character per row keeps the entries of different rows apart. An index of size_t(-1)
    // names no script instance, so no script has to be loaded.
    Npc& n = *w.addNpc(size_t(-1), {0, 0, 0});
    // The callback number carries the entry's index, so the chosen entry can be told from its
    // callback alone.
    for (size_t i = 0; i < r.entries.size(); ++i)
      n.addRoutine(r.entries[i].start, r.entries[i].end, ScriptFn(100 + i), "FP_HOME");
    w.setTime(r.now);
    const Npc::Routine& cur = n.currentRoutine();
    if (r.current < 0) {
      EXPECT_FALSE(cur.callback.isValid());
      EXPECT_EQ(cur.point, nullptr);
    } else {
      EXPECT_EQ(cur.callback, ScriptFn(100 + size_t(r.current)));
    }
    EXPECT_EQ(n.endTime(cur), r.end);
  }
}

TEST(NpcStateRoutine, EntriesStaySortedAndKeepUnknownPoints) {
  World w("ROUTINE.ZEN");
  w.addFreePoint({0, 0, 0}, {}, "FP_HOME");
  Npc& n = *w.addNpc(size_t(-1), {0, 0, 0});
  n.addRoutine(12 * hour, 13 * hour, ScriptFn(1), "FP_HOME");
  // No such point exists in the world. The entry is kept all the same, with a null point and the
  // name remembered.
  n.addRoutine(6 * hour, 7 * hour, ScriptFn(2), "FP_NOWHERE");
  n.addRoutine(12 * hour, 14 * hour, ScriptFn(3), "fp_home");
  n.addRoutine(6 * hour, 8 * hour, ScriptFn(4), "FP_HOME");
  std::vector<size_t> order;
  for (const Npc::Routine& r : n.routines) order.push_back(r.callback.ptr);
  EXPECT_EQ(order, (std::vector<size_t>{2, 4, 1, 3})) << "equal starts keep the order they came in";
  EXPECT_EQ(n.routines[0].point, nullptr);
  EXPECT_EQ(n.routines[0].wayPointName(), "FP_NOWHERE");
  EXPECT_EQ(n.routines[1].wayPointName(), "FP_HOME");

  // The routine point ignores entries without a point.
  w.setTime(6 * hour + 30 * minute);
  EXPECT_EQ(n.currentRoutine().callback, ScriptFn(2));
  EXPECT_EQ(n.currentRoutine(true).callback, ScriptFn(4));
  EXPECT_EQ(n.currentTaPoint(), w.findPoint("FP_HOME"));
}

class NpcStateTest : public gamescriptfixture::GameScriptFixture {
 protected:
  void SetUp() override {
    GameScriptFixture::SetUp();
    skarda_kit::ScriptBuilder s = game_kit::gameScript();
    game_kit::ai::addGuildValues(s);
    // The states go into the builder before bind(), because the finished script is made from it
    // there.
    zsA    = game_kit::ai::addState(s, "ZS_A");
    // This state has no loop, so the end rules can be tested on time and target alone.
    zsB    = game_kit::ai::addState(s, "ZS_B", false, false);
    zsDead = game_kit::ai::addState(s, "ZS_DEAD");
    gs     = bind(s);
    world  = std::make_unique<World>("STATE.ZEN");
    world->setScript(gs.get());
    // The two points lie 300 apart and face different ways, so position and rotation show which
    // one a character was put on.
    world->addFreePoint({0, 0, 0}, {1, 0, 0}, "FP_HOME");
    world->addFreePoint({0, 0, 300}, {0, 0, 1}, "FP_NEAR");
    // Starting at 1000 makes a stamped time differ from a field still at zero.
    world->setTickCount(1000);
  }
  // The world holds a plain pointer to the script, so it has to go first.
  void TearDown() override {
    world.reset();
    gs.reset();
    GameScriptFixture::TearDown();
  }

  // Without a script instance the character has no script object, so a blank one is attached and
  // linked back through user_ptr. The perception time of 500 also sets the pace of the state loop.
  Npc& character(NpcProcessPolicy p = NpcProcessPolicy::AiNormal) {
    Npc& n        = *world->addNpc(size_t(-1), {0, 0, 0});
    n.hnpc        = std::make_shared<skarda::INpc>();
    n.hnpc->user_ptr = &n;
    n.setProcessPolicy(p);
    n.setPerceptionTime(500);
    return n;
  }
  int var(const std::string& name) { return gs->findSymbol(name)->get_int(0); }
  void setVar(const std::string& name, int v) { gs->findSymbol(name)->set_int(v); }
  void advance(uint64_t ms) { world->setTickCount(world->tickCount() + ms); }

  std::unique_ptr<GameScript> gs;
  std::unique_ptr<World> world;
  uint32_t zsA = 0, zsB = 0, zsDead = 0;
};

TEST_F(NpcStateTest, AStateRunsInitialLoopAndEnd) {
  Npc& n = character();
  ASSERT_TRUE(n.startState(ScriptFn(zsA), "FP_HOME"));
  EXPECT_EQ(n.hnpc->wp, "FP_HOME");
  EXPECT_EQ(n.aiState.hint, "ZS_A");
  EXPECT_EQ(var("ZS_A_RUNS"), 0) << "the initial function waits for the next tick";

  n.tickRoutine();
  EXPECT_EQ(var("ZS_A_RUNS"), 1);
  EXPECT_EQ(n.percNextTime(), 1000u) << "perception starts with the state";
  // The clock has not moved since the state started, yet the loop runs: its first call needs no
  // waiting.
  n.tickRoutine();
  EXPECT_EQ(var("ZS_A_LOOP_RUNS"), 1) << "the loop runs once its time has come";
  // This tick adds no run, as the next one is due at 1500. The clock then goes to 1499 and finally
  // to 1500.
  n.tickRoutine();
  advance(499);
  n.tickRoutine();
  EXPECT_EQ(var("ZS_A_LOOP_RUNS"), 1) << "at most every perceptionTime";
  advance(1);
  // The verdict is set before the tick that runs the loop, so the loop and the end function both
  // run within that one tick.
  setVar("ZS_A_LOOP_RET", 1);
  n.tickRoutine();
  EXPECT_EQ(var("ZS_A_LOOP_RUNS"), 2);
  EXPECT_EQ(var("ZS_A_END_RUNS"), 1) << "a non-zero loop result ends the state";
  EXPECT_FALSE(n.aiState.funcIni.isValid());
  EXPECT_TRUE(n.wasInState(ScriptFn(zsA)));
  // INT64_MAX stands for a state without an end time, and leaving the state puts it back.
  EXPECT_EQ(n.aiState.eTime, INT64_MAX);
}

TEST_F(NpcStateTest, EnteringAgainAndLeaving) {
  Npc& n = character();
  n.startState(ScriptFn(zsA), "");
  n.tickRoutine();
  // The queued action and the handler are planted to show which ways of entering a state clear
  // them.
  n.aiQueue.pushBack(AiQueue::aiWait(10));
  n.setPerceptionEnable(PERC_ASSESSPLAYER, zsB);

  // The running state again: with noFinalize untouched, without it restarted.
  EXPECT_TRUE(n.startState(ScriptFn(zsA), "", 5, true));
  n.tickRoutine();
  EXPECT_EQ(var("ZS_A_RUNS"), 1);
  EXPECT_EQ(n.aiQueue.size(), 1u) << "the queue stays";
  EXPECT_EQ(n.aiState.eTime, INT64_MAX) << "the end time is not changed";
  // The restart runs the initial function a second time but not the end function.
  EXPECT_TRUE(n.startState(ScriptFn(zsA), "", 5, false));
  n.tickRoutine();
  EXPECT_EQ(var("ZS_A_RUNS"), 2);
  EXPECT_EQ(var("ZS_A_END_RUNS"), 0);

  // Another state leaves the old one, clears the queue and the perception handlers.
  EXPECT_TRUE(n.startState(ScriptFn(zsB), "", 5, false));
  EXPECT_EQ(var("ZS_A_END_RUNS"), 1);
  EXPECT_EQ(n.aiQueue.size(), 0u);
  EXPECT_FALSE(n.perceptionHandler(PERC_ASSESSPLAYER).isValid());
  EXPECT_EQ(n.aiState.eTime, 5);
  // With noFinalize the end function is skipped, and a state that never started ends silently.
  n.tickRoutine();
  // The end function is skipped, but the state left behind is still remembered as the previous
  // one.
  EXPECT_TRUE(n.startState(ScriptFn(zsA), "", INT64_MAX, true));
  EXPECT_TRUE(n.wasInState(ScriptFn(zsB)));
  // ZS_A was entered without a tick, so its initial function did not run. Leaving it therefore
  // calls no end function and does not replace ZS_B as the previous state.
  EXPECT_TRUE(n.startState(ScriptFn(zsB), "", INT64_MAX, false));
  EXPECT_EQ(var("ZS_A_END_RUNS"), 1);
  EXPECT_TRUE(n.wasInState(ScriptFn(zsB))) << "ZS_A never started";

  // Neither an empty function nor symbol 0 is accepted as a state.
  EXPECT_FALSE(n.startState(ScriptFn(), ""));
  EXPECT_FALSE(n.startState(ScriptFn(0), ""));
}

// ZS_A is refused and leaves just a stand up action in the queue, while ZS_DEAD is entered as
// usual.
TEST_F(NpcStateTest, ThePlayerEntersOnlyItsOwnStates) {
  Npc& pl = character(NpcProcessPolicy::Player);
  EXPECT_FALSE(pl.startState(ScriptFn(zsA), ""));
  EXPECT_FALSE(pl.aiState.funcIni.isValid());
  ASSERT_EQ(pl.aiQueue.size(), 1u);
  EXPECT_EQ(pl.aiQueue.pop().act, AiQueue::AI_StandUp);
  EXPECT_TRUE(pl.startState(ScriptFn(zsDead), ""));
  EXPECT_TRUE(pl.isInState(ScriptFn(zsDead)));

  // The player takes nothing from a routine.
  Npc& p2 = character(NpcProcessPolicy::Player);
  // An entry from 0 to 0 is current at any hour, so the empty state below is not for want of a
  // routine.
  p2.addRoutine(0, 0, ScriptFn(zsA), "FP_HOME");
  p2.tickRoutine();
  EXPECT_FALSE(p2.aiState.funcIni.isValid());
}

TEST_F(NpcStateTest, TheRoutineOrTheStartStateFillsAnEmptyCharacter) {
  world->setTime(2 * day + 9 * hour);
  Npc& n = character();
  n.addRoutine(8 * hour, 10 * hour, ScriptFn(zsA), "FP_NEAR");
  n.tickRoutine();
  EXPECT_TRUE(n.isInState(ScriptFn(zsA)));
  EXPECT_TRUE(n.isInRoutine(ScriptFn(zsA)));
  EXPECT_EQ(n.aiState.eTime, 2 * day + 10 * hour);
  EXPECT_EQ(n.hnpc->wp, "FP_NEAR");
  EXPECT_EQ(var("ZS_A_RUNS"), 1) << "entered and started in the same tick";

  Npc& m                = character();
  // With no routine entries the start state is used instead. It does not count as routine, and its
  // end is set to the current time plus 4 * 3'600'000.
  m.hnpc->start_aistate = int32_t(zsB);
  m.tickRoutine();
  EXPECT_TRUE(m.isInState(ScriptFn(zsB)));
  EXPECT_FALSE(m.isInRoutine(ScriptFn(zsB)));
  EXPECT_EQ(m.aiState.eTime, 2 * day + 9 * hour + 14'400'000) << "four game hours";

  // With neither a routine nor a start state, the tick leaves the character without a state.
  Npc& idle = character();
  idle.tickRoutine();
  EXPECT_FALSE(idle.aiState.funcIni.isValid());
}

TEST_F(NpcStateTest, EndRulesWithoutALoopVerdict) {
  // With the clock at exactly one day, an eTime of day is due and day + 1 is not.
  world->setTime(day);
  struct Row {
    const char* what;
    uint32_t state;
    NpcProcessPolicy policy;
    Vantor::Vec3 at;
    bool withTarget;
    gtime eTime;
    bool ends;
    int loops;  // loop calls made
  };
  // The far character stands 299 from its point and skips the loop; at 300 it no longer counts as
  // near and the loop runs once. A target keeps the state without a loop going even though its
  // time is up.
  const std::vector<Row> rows = {
      {"a state without a loop ends at its time", zsB, NpcProcessPolicy::AiNormal, {}, false, day, true, 0},
      {"... not before it", zsB, NpcProcessPolicy::AiNormal, {}, false, day + 1, false, 0},
      {"... nor with a target", zsB, NpcProcessPolicy::AiNormal, {}, true, day, false, 0},
      {"a far character near its point skips the loop", zsA, NpcProcessPolicy::AiFar2, {0, 0, 299}, false,
       day + 1, false, 0},
      {"... and ends by time", zsA, NpcProcessPolicy::AiFar2, {0, 0, 299}, false, day, true, 0},
      {"... but not at 300 cm", zsA, NpcProcessPolicy::AiFar2, {0, 0, 300}, false, day + 1, false, 1},
      {"a near character loops", zsA, NpcProcessPolicy::AiNormal, {0, 0, 10}, false, day + 1, false, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The counter belongs to the script and is shared by all characters, so it is cleared for
    // every row.
    setVar("ZS_A_LOOP_RUNS", 0);
    Npc& n = character(r.policy);
    Npc& t = character();
    n.setPosition(r.at);
    // The distance in the far rows is measured to this point.
    n.attachToPoint(world->findPoint("FP_HOME"));
    n.startState(ScriptFn(r.state), "", r.eTime, false);
    // The first tick runs the initial function. The target is set after it, so the second tick is
    // the one that applies the end rules.
    n.tickRoutine();
    if (r.withTarget) n.setTarget(&t);
    n.tickRoutine();
    EXPECT_EQ(!n.aiState.funcIni.isValid(), r.ends);
    EXPECT_EQ(var("ZS_A_LOOP_RUNS"), r.loops);
  }

  // With no perception time the loop runs every millisecond.
  Npc& n = character();
  n.setPerceptionTime(0);
  setVar("ZS_A_LOOP_RUNS", 0);
  n.startState(ScriptFn(zsA), "");
  // The first of the four ticks goes to the initial function, which leaves three loop runs.
  for (int i = 0; i < 4; ++i) {
    n.tickRoutine();
    advance(1);
  }
  EXPECT_EQ(var("ZS_A_LOOP_RUNS"), 3);
}

TEST_F(NpcStateTest, BackToTheRoutinePoint) {
  Npc& pl = character(NpcProcessPolicy::Player);
  pl.setPosition({500, 0, 500});
  // For the player the call reports success but moves nothing.
  EXPECT_TRUE(pl.resetPositionToTA());
  EXPECT_EQ(pl.position(), (Vantor::Vec3{500, 0, 500}));

  // Another character takes FP_HOME first, so the one under test finds its own point occupied.
  Npc& holder = character();
  holder.attachToPoint(world->findPoint("FP_HOME"));
  Npc& n    = character();
  n.hnpc->wp = "FP_HOME";
  n.setPosition({900, 0, 0});
  n.aiQueue.pushBack(AiQueue::aiWait(5));
  n.startState(ScriptFn(zsA), "");
  n.tickRoutine();
  EXPECT_TRUE(n.resetPositionToTA());
  EXPECT_EQ(n.currentFp, world->findPoint("FP_NEAR")) << "a held point gives way to a free one";
  EXPECT_EQ(n.position(), world->findPoint("FP_NEAR")->position());
  // FP_NEAR faces along z, which is 90 degrees.
  EXPECT_FLOAT_EQ(n.rotation(), 90);
  EXPECT_EQ(n.aiQueue.size(), 0u);
  EXPECT_FALSE(n.aiState.funcIni.isValid());
  EXPECT_EQ(var("ZS_A_END_RUNS"), 0) << "left without its end function";

  Npc& lost    = character();
  // No point has this name, so there is nowhere to put the character and the call fails.
  lost.hnpc->wp = "FP_GONE";
  EXPECT_FALSE(lost.resetPositionToTA());

  Npc& dead = character();
  dead.dead = true;
  // The name is that of a real point, which rules out the failure shown just above.
  dead.hnpc->wp = "FP_HOME";
  EXPECT_FALSE(dead.resetPositionToTA()) << "the world removes it";
}

}  // namespace
