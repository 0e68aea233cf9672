/*
 * Checks how a character notices others and how it speaks. The fixture builds a small script with
 * counting handlers and a guild table, then a world bound to it. Tests place characters, fill the
 * near list with a tick and run perception passes, reading the handlers' run counters to see what
 * was delivered. Characters get their script record by hand, so guild, voice and handlers are
 * whatever the test sets. The voice test instead looks at the sounds queued in the world.
 */
#include "../shell/gamescriptfixture.h"

#include "sound/worldsound.h"
#include "world/objects/npc.h"
#include "world/world.h"
#include "world/worldobjects.h"

#include <game_kit/gamescripts.h>
#include <game_kit/heardsounds.h>
#include <game_kit/sensesscript.h>
#include <game_kit/world/aistage.h>
#include <skarda/addon/npc.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>
#include <vantor_kit/openallibrary.h>

namespace {

// Guild 1 and guild 2 are enemies; every other pair is friendly.
class PerceptionActive : public gamescriptfixture::GameScriptFixture {
 protected:
  // Every constant, handler and state has to be in the builder before bind turns it into a script,
  // and the world needs that script. The table is 3 x 3, indexed by guild x 3 + other guild:
  // entries 5 (1 towards 2) and 7 (2 towards 1) are 0, the rest 3.
  void SetUp() override {
    GameScriptFixture::SetUp();
    skarda_kit::ScriptBuilder s = game_kit::gameScript();
    s.int_const("GIL_MAX", {3});
    s.int_const("TAB_ANZAHL", {9});
    s.int_const("GIL_ATTITUDES", {3, 3, 3, 3, 3, 0, 3, 0, 3});
    onPlayer = game_kit::addCountingFunction(s, "ON_PLAYER");
    onEnemy  = game_kit::addCountingFunction(s, "ON_ENEMY");
    onBody   = game_kit::addCountingFunction(s, "ON_BODY");
    zsA      = game_kit::ai::addState(s, "ZS_A");
    gs       = bind(s);
    world    = std::make_unique<World>("PERC.ZEN");
    world->setScript(gs.get());
    world->setTickCount(1000);
  }
  // The world holds a plain pointer to the script, so it has to go first.
  void TearDown() override {
    world.reset();
    gs.reset();
    GameScriptFixture::TearDown();
  }

  Npc& character(const Vantor::Vec3& at, int32_t guild) {
    // The index -1 names no script instance, so the record is made here and linked back to the
    // character through user_ptr.
    Npc& n           = *world->addNpc(size_t(-1), at);
    n.hnpc           = std::make_shared<skarda::INpc>();
    n.hnpc->user_ptr = &n;
    n.hnpc->guild    = guild;
    return n;
  }
  // A watcher of guild 1 with the three active handlers; the near list is filled by a tick.
  Npc& watcher() {
    Npc& n = character({0, 0, 0}, 1);
    n.setPerceptionTime(700);
    n.setPerceptionEnable(PERC_ASSESSPLAYER, onPlayer);
    n.setPerceptionEnable(PERC_ASSESSENEMY, onEnemy);
    n.setPerceptionEnable(PERC_ASSESSBODY, onBody);
    return n;
  }
  void refreshNear() { world->objects().tick(0, 0); }
  // Reads the counter symbol named after the handler with _RUNS appended.
  int runs(const char* fn) { return gs->findSymbol(std::string(fn) + "_RUNS")->get_int(0); }

  std::unique_ptr<GameScript> gs;
  std::unique_ptr<World> world;
  uint32_t onPlayer = 0, onEnemy = 0, onBody = 0, zsA = 0;
};

TEST_F(PerceptionActive, APassLooksForThePlayerTheEnemyAndTheBody) {
  Npc& w      = watcher();
  Npc& player = character({100, 0, 0}, 1);
  Npc& friendly = character({50, 0, 0}, 1);
  Npc& enemy    = character({400, 0, 0}, 2);
  Npc& nearer   = character({300, 0, 0}, 2);
  Npc& body     = character({600, 0, 0}, 1);
  body.dead     = true;
  // The near list comes from the world without a player; whom the pass looks for is set after.
  refreshNear();
  player.setProcessPolicy(NpcProcessPolicy::Player);

  EXPECT_TRUE(w.perceptionProcess(player));
  EXPECT_EQ(runs("ON_PLAYER"), 1);
  EXPECT_EQ(runs("ON_ENEMY"), 1);
  EXPECT_EQ(runs("ON_BODY"), 1);
  // Two enemies are in reach, at 400 and 300 cm; the closer one is remembered, whatever the order
  // they were added in.
  EXPECT_EQ(w.nearestEnemy, &nearer);
  // The pass ran at tick 1000 with an interval of 700, so the next is due at 1700.
  EXPECT_EQ(w.percNextTime(), 1700u);
  EXPECT_EQ(w.updateNearestBody(), &body);
  EXPECT_EQ(w.nearestEnemy, &nearer) << "the body is not remembered";
  (void)friendly;

  // A remembered enemy that went down gives way to the next; with none left there is none.
  nearer.down = true;
  EXPECT_EQ(w.updateNearestEnemy(), &enemy);
  enemy.dead = true;
  EXPECT_EQ(w.updateNearestEnemy(), nullptr);
  EXPECT_EQ(w.nearestEnemy, nullptr);

  // Far characters and the player make no pass of their own.
  w.setProcessPolicy(NpcProcessPolicy::AiFar);
  EXPECT_FALSE(w.perceptionProcess(player));
  EXPECT_EQ(runs("ON_PLAYER"), 1);
  EXPECT_EQ(w.updateNearestEnemy(), nullptr);
  EXPECT_TRUE(player.perceptionProcess(player));
}

TEST_F(PerceptionActive, NothingReachesAStateThatHasNotStarted) {
  Npc& w     = watcher();
  Npc& other = character({100, 0, 0}, 1);
  ASSERT_TRUE(w.startState(ScriptFn(zsA), ""));
  // Set after startState, so the refusal that follows can't come from a missing handler. Only
  // tickRoutine changes between the two identical calls, and the second one is delivered.
  w.setPerceptionEnable(PERC_ASSESSPLAYER, onPlayer);
  EXPECT_FALSE(w.perceptionProcess(other, nullptr, 100, PERC_ASSESSPLAYER));
  w.tickRoutine();
  EXPECT_TRUE(w.perceptionProcess(other, nullptr, 100, PERC_ASSESSPLAYER));
  EXPECT_EQ(runs("ON_PLAYER"), 1);
}

TEST_F(PerceptionActive, VoiceSoundsTakeTheVoiceByHand) {
  if (!vantor_kit::openAlLibraryPresent())
    GTEST_SKIP() << "no OpenAL32.dll here: no voice is played";
  struct Row {
    int32_t voice;
    std::string pattern;
    std::vector<std::string> played;
  };
  // Only the first %d is replaced by the voice number; other percent signs stay as plain text, so
  // a pattern never acts as a format string. Voice 0 says nothing. The long pattern is cut to 31
  // characters after the number is put in.
  const std::vector<Row> rows = {
      {0, "SVM_%d_HELLO", {}},
      {7, "SVM_%d_HELLO", {"SVM_7_HELLO"}},
      {12, "SVM_%d_%d_%s", {"SVM_12_%d_%s"}},
      {3, "PLAIN", {"PLAIN"}},
      {4, "A_LONG_PATTERN_THAT_GOES_ON_%d_AND_ON", {"A_LONG_PATTERN_THAT_GOES_ON_4_A"}},
      {5, "%n%n%s%s%d", {"%n%n%s%s5"}},
  };
  game_kit::HeardSounds heard;
  heard.install(*morrak);
  WorldSound& ws = world->sound();
  ws.plPos       = {0, 0, 0};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.pattern);
    Npc& n        = character({0, 0, 0}, 1);
    n.hnpc->voice = r.voice;
    n.emitSoundSVM(r.pattern);
    // The repeat must add nothing while the first sound still plays, so a single entry is
    // expected.
    n.emitSoundSVM(r.pattern);
    std::vector<std::string> got;
    for (const auto& q : heard.playing(ws)) {
      got.push_back(q.name);
      EXPECT_EQ(q.range, 2500);
    }
    EXPECT_EQ(got, r.played) << "a voice says a message once while it lasts";
    // Empties the slots so the next row's list holds only its own sounds.
    ws.freeSlot.clear();
  }
}

}  // namespace
