/*
 * Checks the developer console from its pattern table up to the effect its commands have on a
 * running game. The first two tests use a bare DevConsole: recognize() sorts a line into a command
 * type and arguments, autoComplete() extends it, and exec() runs it. The remaining tests share a
 * fixture that builds a small script, world, player and camera, hands the session to morrak and
 * types lines into exec(). Results are read from the return value, from text caught through two
 * bound signals, and from game state. Several tables run without a reset between rows, so row
 * order matters there.
 */
#include "../shell/morrakfixture.h"

#include <camera.h>
#include <devconsole.h>
#include <game/gamescript.h>
#include <game/gamesession.h>
#include <world/objects/item.h>
#include <world/objects/npc.h>
#include <world/world.h>

#include <game_kit/gamescripts.h>
#include <game_kit/meshes/characterfixture.h>
#include <skarda/addon/npc.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using D  = DevConsole;
using Op = skarda::DaedalusOpcode;

// SetUp stores the built script under this path before make() runs.
const std::string kGameDat = "_work/Data/Scripts/_compiled/MORRAK.DAT";

// Every pattern as the players know it, with its kind; read off the command list, not the code.
const std::vector<std::pair<std::string, D::CmdType>> kTable = {
    {"p %v", D::C_PrintVar},
    {"set var %v %s", D::C_SetVar},
    {"play ani %s", D::C_PlayAni},
    {"play faceani %s", D::C_Invalid},
    {"remove overlaymds %s", D::C_Invalid},
    {"toggle aniinfo", D::C_Invalid},
    {"zoverlaymds apply", D::C_Invalid},
    {"zoverlaymds remove", D::C_Invalid},
    {"zstartani %s %s", D::C_Invalid},
    {"ztoggle modelskeleton", D::C_Invalid},
    {"ztoggle rootsmoothnode", D::C_Invalid},
    {"ztoggle vobmorph", D::C_Invalid},
    {"set clipfactor %d", D::C_Invalid},
    {"toggle frame", D::C_ToggleFrame},
    {"zfogzone", D::C_Invalid},
    {"zhighqualityrender", D::C_Invalid},
    {"zmark", D::C_Invalid},
    {"zprogmeshlod", D::C_Invalid},
    {"zrmode flat", D::C_Invalid},
    {"zrmode mat", D::C_Invalid},
    {"zrmode wire", D::C_Invalid},
    {"zrmode wmat", D::C_Invalid},
    {"zset levelclipscaler %f", D::C_Invalid},
    {"zset nearclipz %f", D::C_Invalid},
    {"zset vobfarclipscaler %f", D::C_Invalid},
    {"ztoggle ambientvobs", D::C_Invalid},
    {"ztoggle flushambientcol", D::C_Invalid},
    {"ztoggle lightstat", D::C_Invalid},
    {"ztoggle markpmeshmaterials", D::C_Invalid},
    {"ztoggle matmorph", D::C_Invalid},
    {"ztoggle renderorder", D::C_Invalid},
    {"ztoggle renderportals", D::C_Invalid},
    {"ztoggle rendervob", D::C_Invalid},
    {"ztoggle showportals", D::C_Invalid},
    {"ztoggle showtraceray", D::C_ToggleShowRay},
    {"ztoggle tnl", D::C_Invalid},
    {"ztoggle vobbox", D::C_ToggleVobBox},
    {"zvideores %d %d %d", D::C_Invalid},
    {"LC1", D::C_Invalid},
    {"LC2", D::C_Invalid},
    {"load game", D::C_Invalid},
    {"save game", D::C_Invalid},
    {"save zen", D::C_Invalid},
    {"set time %d %d", D::C_SetTime},
    {"spawnmass %d", D::C_Invalid},
    {"spawnmass giga %d", D::C_Invalid},
    {"toggle desktop", D::C_ToggleDesktop},
    {"toggle freepoints", D::C_Invalid},
    {"toggle screen", D::C_Invalid},
    {"toggle time", D::C_ToggleTime},
    {"toggle wayboxes", D::C_Invalid},
    {"toggle waynet", D::C_Invalid},
    {"version", D::C_Invalid},
    {"zstartrain", D::C_Invalid},
    {"zstartsnow", D::C_Invalid},
    {"ztimer multiplyer %f", D::C_TimeMultiplyer},
    {"ztimer realtime", D::C_TimeRealtime},
    {"ztoggle helpervisuals", D::C_Invalid},
    {"ztoggle showzones", D::C_Invalid},
    {"ztrigger %s", D::C_ZTrigger},
    {"zuntrigger %s", D::C_ZUntrigger},
    {"cheat full", D::C_CheatFull},
    {"cheat god", D::C_CheatGod},
    {"kill", D::C_Kill},
    {"aigoto %s", D::C_AiGoTo},
    {"goto waypoint %s", D::C_GoToWayPoint},
    {"goto pos %f %f %f", D::C_GoToPos},
    {"goto vob %c %d", D::C_GoToVob},
    {"goto camera", D::C_GoToCamera},
    {"camera autoswitch", D::C_CamAutoswitch},
    {"camera mode", D::C_CamMode},
    {"toggle camdebug", D::C_ToggleCamDebug},
    {"toggle camera", D::C_ToggleCamera},
    {"toggle inertiatarget", D::C_ToggleInertia},
    {"ztoggle timedemo", D::C_ZToggleTimeDemo},
    {"insert %c", D::C_Insert},
    {"toggle gi", D::C_ToggleGI},
    {"toggle vsm", D::C_ToggleVsm},
    {"toggle rtsm", D::C_ToggleRtsm},
};

// Compares text, type, order and row count in one go, so adding, moving or dropping a pattern
// needs the same change in kTable.
TEST(DevConsoleTable, PatternsInOrder) {
  D console;
  std::vector<std::pair<std::string, D::CmdType>> got;
  for (const D::Cmd& c : console.cmd) got.emplace_back(std::string(c.cmd), c.type);
  EXPECT_EQ(got, kTable);
  // Pins the number itself, which the comparison above cannot do because both of its sides use the
  // enumerator names.
  EXPECT_EQ(D::C_ToggleRtsm, 34u);
}

// Lines that need no game: matching, extra words, completion of literal words.
TEST(DevConsoleLines, RecognisedWithoutAGame) {
  // pattern is the table text of the row reported, complete the letters still to be added, and
  // fullword tells whether they finish the word. Where the fitting rows share the unfinished word,
  // the last of them is named: "tog" gives "toggle rtsm" with "gle". "toggle f" fits both frame
  // and freepoints, so nothing is offered, not even the r they share; "toggle fre" leaves one row
  // and gets "epoints".
  struct Case {
    const char* line;
    D::CmdType type;
    const char* pattern;
    const char* complete;
    bool fullword;
  } const cases[] = {
      {"", D::C_None, "", "", false},
      {"   ", D::C_None, "", "", false},
      {" kill ", D::C_Kill, "kill", "", false},
      {"KILL", D::C_Kill, "kill", "", false},
      {"kill now", D::C_Extra, "", "", false},
      {"tog", D::C_Incomplete, "toggle rtsm", "gle", true},
      {"toggle f", D::C_Incomplete, "", "", false},
      {"toggle fr", D::C_Incomplete, "", "", false},
      {"toggle fre", D::C_Incomplete, "toggle freepoints", "epoints", true},
      {"toggle fra", D::C_Incomplete, "toggle frame", "me", true},
      {"toggle", D::C_Incomplete, "toggle rtsm", "", false},
      {"tog frame", D::C_Incomplete, "toggle rtsm", "gle", true},
      {"version", D::C_Invalid, "", "", false},
      {"versions", D::C_Invalid, "", "", false},
      {"set time 12", D::C_Incomplete, "set time %d %d", "", false},
      {"set time 9", D::C_SetTime, "set time %d %d", "", false},
      {"set   time  9   30", D::C_SetTime, "set time %d %d", "", false},
      {"goto pos 1 2 3 4", D::C_Extra, "", "", false},
      {"Toggle   FRAME", D::C_ToggleFrame, "toggle frame", "", false},
      {"\xC4\xE4", D::C_Invalid, "", "", false},
      {"ins", D::C_Incomplete, "insert %c", "ert", true},
      {"insert itfo", D::C_Invalid, "", "", false},  // no game: no symbol completes
  };
  // One console serves the whole table, so a result must not depend on the line recognised before
  // it.
  D console;
  for (const Case& c : cases) {
    const D::CmdVal v = console.recognize(c.line);
    EXPECT_EQ(v.cmd.type, c.type) << c.line;
    // An ambiguous or over-long line names no row.
    EXPECT_EQ(v.cmd.cmd, c.pattern) << c.line;
    EXPECT_EQ(v.complete, c.complete) << c.line;
    EXPECT_EQ(v.fullword, c.fullword) << c.line;
  }

  // The type alone does not show that the minutes were left out; a caller has to look for the
  // empty second argument.
  const D::CmdVal nine = console.recognize("set time 9");
  EXPECT_EQ(nine.argv[0], "9");
  EXPECT_EQ(nine.argv[1], "") << "the missing minutes are an empty argument";
  const D::CmdVal pos = console.recognize("goto pos 100.7 0 -50");
  EXPECT_EQ(pos.cmd.type, D::C_GoToPos);
  // Arguments stay text at this stage: "100.7" keeps its fraction, and turning it into a number is
  // left to the command. Three slots are compared, one for each %f of the pattern.
  EXPECT_EQ(std::vector<std::string_view>(pos.argv.begin(), pos.argv.begin() + 3),
            (std::vector<std::string_view>{"100.7", "0", "-50"}));

  // A finished word gets a space so that typing can go on with the next one: "zrm" becomes "zrmode
  // " although four rows start that way, since they agree on the first word. "kill" has nothing
  // left to add, so it gets no space and counts as unchanged.
  struct Completion {
    std::string line, after;
    bool changed;
  } const completions[] = {
      {"tog", "toggle ", true}, {"toggle f", "toggle f", false},
      {"zrm", "zrmode ", true}, {"ztimer m", "ztimer multiplyer ", true},
      {"kill", "kill", false},  {"xyz", "xyz", false},
      {"", "", false},
  };
  for (const Completion& c : completions) {
    // autoComplete() edits the string it is given, so it works on a copy and the table row stays
    // intact for the failure message.
    std::string line = c.line;
    EXPECT_EQ(console.autoComplete(line), c.changed) << c.line;
    EXPECT_EQ(line, c.after) << c.line;
  }
  // Without a game every acting command that needs one fails; the rejected lines fail anyway.
  for (const char* line : {"kill", "version", "kill now", "toggle", "set time 9", "toggle frame"})
    EXPECT_FALSE(console.exec(line)) << line;
  // A blank line is recognised as C_None, and exec() counts that as success, unlike a line it
  // cannot match.
  EXPECT_TRUE(console.exec("  "));
}

// A running game: a level made in code with a player, a camera and a script of a few symbols.
class DevConsoleGame : public morrakfixture::MorrakFixture {
 protected:
  // Builds the game from the bottom up: the script file is stored before make(), the script is
  // loaded before the world that uses it, and the session is complete before morrak takes it over.
  // The raw pointers are taken from the session on the way, because ownership has moved by the
  // end.
  void SetUp() override {
    MorrakFixture::SetUp();
    auto s = game_kit::gameScript();
    // Each instance gets a body that returns at once, labelled with its own name, so creating the
    // hero, a wolf or an apple runs no script that could change its attributes.
    for (auto [name, cls] :
         {std::pair{"PC_HERO", "C_NPC"}, std::pair{"WOLF", "C_NPC"}, std::pair{"ITFO_APPLE", "C_ITEM"}}) {
      s.instance(name, cls, name);
      s.code().label(name).op(Op::RSR);
    }
    // The first two names differ in their last letter alone, which gives completion a shared
    // beginning to stop at. The other variables cover one value type each, and MAIN_FUNC is a
    // symbol that is neither a variable nor an object.
    s.int_var("LEVELA");
    s.int_var("LEVELB");
    s.int_var("COUNTER");
    s.float_var("SPEED");
    s.string_var("GREETING");
    s.function("MAIN_FUNC");
    s.code().label("MAIN_FUNC").op(Op::RSR);
    put(kGameDat, s.build());
    make();

    auto game = std::make_unique<GameSession>();
    // The fixture keeps the script, and the world below receives a plain pointer to it. The script
    // therefore has to outlive the session, an order TearDown keeps.
    script    = std::make_unique<GameScript>(*game);
    auto w    = std::make_unique<World>("CONSOLE.ZEN");
    w->setScript(script.get());
    // The start point places the player at the origin, and the free point lies well away from it,
    // so a teleport there shows in the position.
    w->addStartPoint({0, 0, 0}, {0, 0, 1}, "START");
    w->addFreePoint({300, 10, -40}, {0, 0, 1}, "FP_CAMPFIRE");
    game->setWorld(std::move(w));
    game->setCamera(std::make_unique<Camera>());
    // The world and camera were moved into the session, so their addresses are read back from it.
    world  = game->world();
    camera = game->camera();
    player =
        world->insertPlayer(std::make_unique<Npc>(*world, script->findSymbolIndex("PC_HERO"), ""), "START");
    // Must be taken before the move on the next line, which leaves game empty.
    session = game.get();
    morrak->setGame(std::move(game));
    // The console answers through two channels: lines for its own window go to printed(), and
    // messages shown over the game go to screen().
    console.print.bind(this, &DevConsoleGame::printed);
    morrak->onPrintScreen.bind(this, &DevConsoleGame::screen);
  }
  // Undoes SetUp in reverse. The session is destroyed before the script because its world still
  // points at the script, and the base fixture comes last because morrak is used until then.
  void TearDown() override {
    morrak->onPrintScreen.ubind(this, &DevConsoleGame::screen);
    morrak->clearGame().reset();
    script.reset();
    MorrakFixture::TearDown();
  }
  void printed(std::string_view s) { out.emplace_back(s); }
  // Folds text, position and duration into one string, so a test can compare a whole message at
  // once: "Godmode on" at 2,4 for 1 becomes "Godmode on 2,4,1".
  void screen(std::string_view s, int x, int y, int t, const VykFont&) {
    shown.push_back(std::string(s) + " " + std::to_string(x) + "," + std::to_string(y) + "," +
                    std::to_string(t));
  }
  size_t index(std::string_view name) { return script->findSymbolIndex(name); }

  D console;
  // Owned here and not by the session, whose world borrows it.
  std::unique_ptr<GameScript> script;
  // These four pointers own nothing. They point into the session that morrak holds and are dead
  // once TearDown has cleared it.
  World* world         = nullptr;
  Camera* camera       = nullptr;
  Npc* player          = nullptr;
  GameSession* session = nullptr;
  // Both lists keep growing through a test; one that compares them line by line has to clear them
  // first.
  std::vector<std::string> out;
  std::vector<std::string> shown;
};

// Unlike the literal words of a pattern, symbol names are completed as far as the candidates
// agree, even when several remain. The letters already typed keep their case, and what is added
// comes from the symbol table, which gives mixed results such as "levEL".
TEST_F(DevConsoleGame, CompletesSymbolNames) {
  struct Case {
    std::string line, after;
    bool changed;
  } const cases[] = {
      {"p lev", "p levEL", true},  // LEVELA and LEVELB part after the L: no space follows
      {"p level", "p level", false},
      {"p her", "p herO ", true},
      // The rest of the name comes as the symbol table writes it.
      {"p coun", "p counTER ", true},
      {"p COUN", "p COUNTER ", true},
      {"goto vob itfo_a", "goto vob itfo_aPPLE ", true},
      {"set var nothing", "set var nothing", false},
      {"set var \xC4", "set var \xC4", false},
  };
  for (const Case& c : cases) {
    std::string line = c.line;
    EXPECT_EQ(console.autoComplete(line), c.changed) << c.line;
    EXPECT_EQ(line, c.after) << c.line;
  }
  // Starts as the opposite of what the first call must report, so the false below has to be
  // written by the call; the next lookup must then turn it back to true.
  bool full = true;
  EXPECT_EQ(console.completeInstanceName("lev", full), "LEVEL");
  EXPECT_FALSE(full);
  EXPECT_EQ(console.completeInstanceName("pc_h", full), "PC_HERO");
  EXPECT_TRUE(full);
  // An empty name would fit each symbol, yet it completes to nothing.
  EXPECT_EQ(console.completeInstanceName("", full), "");
  // A completed argument is written as in the symbol table.
  const D::CmdVal v = console.recognize("p counter");
  EXPECT_EQ(v.cmd.type, D::C_PrintVar);
  EXPECT_EQ(v.argv[0], "COUNTER");
}

// Rows run in order on one script, so a value set by one row is what later rows start from.
// Numbers are read from the front of the text: "-7x" gives -7, while "x" has no number and fails.
// 99999999999 does not fit an int and 1e39 does not fit a float, so both are refused. The text
// "%s%n%p" must come back unchanged, which shows that a value is never used as a format string.
TEST_F(DevConsoleGame, VariablesPrintAndSet) {
  struct Case {
    const char* line;
    bool ok;
    std::vector<std::string> printed;
  } const cases[] = {
      {"p counter", true, {"COUNTER = 0"}},
      {"set var counter 42", true, {"COUNTER = 42"}},
      {"set var counter -7x", true, {"COUNTER = -7"}},
      {"set var counter x", false, {}},
      {"set var counter 99999999999", false, {}},
      {"set var speed 2.5", true, {"SPEED = 2.500000"}},
      {"set var speed +1", true, {"SPEED = 1.000000"}},
      {"set var speed", true, {"SPEED = 0.000000"}},
      {"set var speed nan", false, {}},
      {"set var speed inf", false, {}},
      {"set var speed 1e39", false, {}},
      {"set var speed abc", false, {}},
      {"set var greeting %s%n%p", true, {"GREETING = %s%n%p"}},
      {"p greeting", true, {"GREETING = %s%n%p"}},
      {"p main_func", true, {""}},
      {"set var main_func 1", false, {}},
      {"p nothing", false, {}},
      // A class member has no value outside an instance.
      {"p c_npc.id", false, {}},
      {"set var c_npc.id 3", false, {}},
  };
  for (const Case& c : cases) {
    // Without this, a row would also see what the rows before it printed.
    out.clear();
    EXPECT_EQ(console.exec(c.line), c.ok) << c.line;
    EXPECT_EQ(out, c.printed) << c.line;
  }
  // The last accepted value was -7; the two refused lines after it, "x" and the oversized number,
  // must not have touched it.
  EXPECT_EQ(script->findSymbol("COUNTER")->get_int(), -7) << "a failed line changes nothing";

  out.clear();
  const auto* self = script->findSymbol("SELF");
  // Taken before the command, so the comparison below also shows that the instance was not
  // replaced. The cast is needed because the symbol found is const while get_instance() is called
  // on a mutable one.
  const void* held = const_cast<skarda::DaedalusSymbol*>(self)->get_instance().get();
  EXPECT_TRUE(console.exec("set var self x"));
  char ptr[32];
  // How %p looks depends on the C library, so the expected text is made with the same conversion
  // instead of being written out.
  std::snprintf(ptr, sizeof(ptr), "%p", held);
  EXPECT_EQ(out,
            (std::vector<std::string>{"unable to override instance variable", "SELF = " + std::string(ptr)}));
  // The value left by "set var speed" without an argument, which stored 0; the four refused values
  // after it changed nothing.
  EXPECT_FLOAT_EQ(script->findSymbol("SPEED")->get_float(), 0.f);
}

TEST_F(DevConsoleGame, ClockAndTimeMultiplier) {
  // dayTime is in milliseconds since midnight: 12 30 gives 12 * 3600000 + 30 * 60000 = 45000000.
  // Hours run from 0 to 23 and minutes from 0 to 59. An unreadable hour fails the command, but
  // unreadable minutes count as 0, so "6 x" is six o'clock.
  struct Case {
    const char* line;
    bool ok;
    int64_t dayTime;  // -1: unchanged
  } const cases[] = {
      {"set time 9", true, 9 * 3600000},
      {"set time 12 30", true, 12 * 3600000 + 30 * 60000},
      {"set time 23 59", true, 23 * 3600000 + 59 * 60000},
      {"set time 24 0", false, -1},
      {"set time 5 60", false, -1},
      {"set time -1 0", false, -1},
      {"set time 7 -5", false, -1},
      {"set time x 0", false, -1},
      {"set time 6 x", true, 6 * 3600000},
      {"set time 12", false, -1},
  };
  for (const Case& c : cases) {
    // Back to midnight before each row, so a refused line must leave exactly 0 and nothing carries
    // over from the row before.
    world->setTime(0);
    EXPECT_EQ(console.exec(c.line), c.ok) << c.line;
    EXPECT_EQ(world->time(), c.dayTime < 0 ? 0 : c.dayTime) << c.line;
  }

  // timeMul is in thousandths, so 2.5 is stored as 2500. A negative factor becomes 0 and 1e30 is
  // cut to the maximum, both with success. 1e40 is beyond the range of a float and is refused like
  // nan, inf or plain words.
  struct Mul {
    const char* line;
    bool ok;
    uint64_t timeMul;
  } const muls[] = {
      {"ztimer multiplyer 2.5", true, 2500},
      {"ztimer multiplyer -3", true, 0},
      {"ztimer multiplyer nan", false, 0},
      {"ztimer multiplyer inf", false, 0},
      {"ztimer multiplyer fast", false, 0},
      {"ztimer multiplyer 1e40", false, 0},
      {"ztimer multiplyer 1e30", true, uint64_t(GameSession::maxTimeMultiplyer) * 1000u},
      {"ztimer realtime", true, 1000},
  };
  for (const Mul& m : muls) {
    // Starts from 0, so a refused line is expected to leave 0, and "ztimer realtime" has to bring
    // the factor back to 1000 by itself.
    session->setTimeMultiplyer(0);
    EXPECT_EQ(console.exec(m.line), m.ok) << m.line;
    EXPECT_EQ(session->timeMultiplyer(), m.timeMul) << m.line;
  }
}

TEST_F(DevConsoleGame, Teleports) {
  // The two wolves stand at different places, so the player's position tells which one was picked.
  Npc* wolf1 = world->addNpc(index("WOLF"), {10, 0, 10});
  Npc* wolf2 = world->addNpc(index("WOLF"), {20, 5, 30});
  world->addItem(index("ITFO_APPLE"), {-70, 1, 2});
  ASSERT_NE(wolf1, nullptr);
  ASSERT_NE(wolf2, nullptr);
  // The player is not put back between rows, so a refused row repeats the position of the last
  // accepted one. Coordinates are cut to whole numbers, 100.7 to 100, and must fit an int. The
  // number after a name counts from 1 and defaults to 1, so with two wolves both 0 and 3 fail. A
  // free point is also found without its FP_ prefix.
  struct Case {
    const char* line;
    bool ok;
    Vantor::Vec3 at;  // where the player stands afterwards
  } const cases[] = {
      {"goto pos 100.7 0 -50", true, {100, 0, -50}},
      {"goto pos 1 2", false, {100, 0, -50}},
      {"goto pos a 2 3", false, {100, 0, -50}},
      {"goto pos 1 2 99999999999", false, {100, 0, -50}},
      {"goto vob wolf 2", true, {20, 5, 30}},
      {"goto vob wolf", true, {10, 0, 10}},
      {"goto vob wolf 1", true, {10, 0, 10}},
      {"goto vob wolf 0", false, {10, 0, 10}},
      {"goto vob wolf 3", false, {10, 0, 10}},
      {"goto vob wolf x", false, {10, 0, 10}},
      {"goto vob wolf 99999999999999999999999", false, {10, 0, 10}},
      {"goto vob itfo_apple", true, {-70, 1, 2}},
      {"goto vob counter", false, {-70, 1, 2}},
      {"goto waypoint FP_CAMPFIRE", true, {300, 10, -40}},
      {"goto waypoint CAMPFIRE", true, {300, 10, -40}},
      {"goto waypoint NOWHERE", false, {300, 10, -40}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(console.exec(c.line), c.ok) << c.line;
    EXPECT_EQ(player->position(), c.at) << c.line;
  }
  // The camera snapped to the player: its followed point is where the player stands.
  EXPECT_EQ(camera->destTarget(), player->position());

  // Moves the camera target away from the player; until here the two were equal, and the command
  // would have had nothing to show.
  camera->setTarget({7, 8, 9});
  EXPECT_TRUE(console.exec("goto camera"));
  EXPECT_EQ(player->position(), (Vantor::Vec3{7, 8, 9}));

  // Unlike the goto commands, this queues a single walk order for the player, and the position is
  // left to the AI.
  EXPECT_TRUE(console.exec("aigoto FP_CAMPFIRE"));
  ASSERT_EQ(player->aiQueue.size(), 1u);
  const AiQueue::AiAction a = player->aiQueue.pop();
  EXPECT_EQ(a.act, AiQueue::AI_GoToPoint);
  EXPECT_EQ(a.point, world->findPoint("FP_CAMPFIRE"));
  EXPECT_FALSE(console.exec("aigoto nowhere"));
}

TEST_F(DevConsoleGame, CheatsTogglesAndSignals) {
  EXPECT_TRUE(console.exec("cheat god"));
  EXPECT_TRUE(morrak->isGodMode());
  EXPECT_TRUE(console.exec("cheat god"));
  EXPECT_FALSE(morrak->isGodMode());
  // Both messages are checked together at the end, which also proves that each switch showed
  // exactly one.
  EXPECT_EQ(shown, (std::vector<std::string>{"Godmode on 2,4,1", "Godmode off 2,4,1"}));

  // Set below the maximum so that the refill shows: 10 must become 50.
  player->hnpc->attribute[ATR_HITPOINTSMAX] = 50;
  player->hnpc->attribute[ATR_HITPOINTS]    = 10;
  EXPECT_TRUE(console.exec("cheat full"));
  EXPECT_EQ(player->attribute(ATR_HITPOINTS), 50);

  // The command acts on the player's current target, so the same line fails here and succeeds
  // after setTarget().
  EXPECT_FALSE(console.exec("kill")) << "nobody targeted";
  Npc* wolf                               = world->addNpc(index("WOLF"), {});
  // Gives the wolf health of its own; otherwise the 0 expected after the kill could have been
  // there from the start.
  wolf->hnpc->attribute[ATR_HITPOINTSMAX] = 30;
  wolf->hnpc->attribute[ATR_HITPOINTS]    = 30;
  player->setTarget(wolf);
  EXPECT_TRUE(console.exec("kill"));
  EXPECT_EQ(wolf->attribute(ATR_HITPOINTS), 0);

  // Each line runs twice: the first run must flip the flag and the second must restore it. The
  // starting value is read and not assumed, so the defaults may change freely.
  struct Flag {
    const char* line;
    std::function<bool()> get;
  } const flags[] = {
      {"toggle frame", [&] { return morrak->doFrate(); }},
      {"ztoggle showtraceray", [&] { return morrak->doVobRays(); }},
      {"ztoggle vobbox", [&] { return morrak->doVobBox(); }},
      {"toggle desktop", [&] { return morrak->isDesktop(); }},
      {"toggle time", [&] { return morrak->doClock(); }},
      {"toggle camera", [&] { return camera->isToggleEnabled(); }},
      {"toggle inertiatarget", [&] { return camera->isInertiaTargetEnabled(); }},
  };
  for (const Flag& f : flags) {
    const bool before = f.get();
    EXPECT_TRUE(console.exec(f.line)) << f.line;
    EXPECT_NE(f.get(), before) << f.line;
    EXPECT_TRUE(console.exec(f.line)) << f.line;
    EXPECT_EQ(f.get(), before) << f.line;
  }

  // Three separate counters show that each command reaches its own signal. vsm is sent twice, so
  // its count differs from the other two.
  struct Counter {
    int n = 0;
    void hit() { ++n; }
  } gi, vsm, rtsm;
  morrak->toggleGi.bind(&gi, &Counter::hit);
  morrak->toggleVsm.bind(&vsm, &Counter::hit);
  morrak->toggleRtsm.bind(&rtsm, &Counter::hit);
  EXPECT_TRUE(console.exec("toggle gi"));
  EXPECT_TRUE(console.exec("toggle vsm"));
  EXPECT_TRUE(console.exec("toggle vsm"));
  EXPECT_TRUE(console.exec("toggle rtsm"));
  EXPECT_EQ(std::vector<int>({gi.n, vsm.n, rtsm.n}), std::vector<int>({1, 2, 1}));
  // The counters are locals while morrak lives on until TearDown, so they are unbound before they
  // go out of scope.
  morrak->toggleGi.ubind(&gi, &Counter::hit);
  morrak->toggleVsm.ubind(&vsm, &Counter::hit);
  morrak->toggleRtsm.ubind(&rtsm, &Counter::hit);

  for (const char* line : {"camera mode", "camera autoswitch", "toggle camdebug"})
    EXPECT_TRUE(console.exec(line));
}

// The animation plays on the player's model; one the model lacks fails the command, and so does
// a world without a player.
TEST_F(DevConsoleGame, PlayAniPlaysOnThePlayersModel) {
  // Static because the player keeps using this skeleton until TearDown, which runs after the test
  // body has ended.
  static const game_kit::PoseModel model(game_kit::loopAnims({"S_RUN", "S_WALK"}),
                                         game_kit::namedHierarchy(game_kit::characterNodes()));
  player->setVisual(model.skeleton());
  EXPECT_TRUE(console.exec("play ani S_WALK"));
  EXPECT_TRUE(player->visual.pose().isInAnim("S_WALK"));
  EXPECT_FALSE(console.exec("play ani T_NOSUCH"));
  EXPECT_TRUE(player->visual.pose().isInAnim("S_WALK")) << "a failed request leaves the model as it was";
  // A world without a player: a session of its own stands in for the one command.
  auto bare  = std::make_unique<GameSession>();
  // Has the same name and script as the fixture's world but never gets a player, so the missing
  // player is what makes the command fail.
  auto empty = std::make_unique<World>("CONSOLE.ZEN");
  empty->setScript(script.get());
  bare->setWorld(std::move(empty));
  // Takes the fixture's session out without destroying it, so world, player and the other pointers
  // stay valid.
  std::unique_ptr<GameSession> own = morrak->clearGame();
  morrak->setGame(std::move(bare));
  EXPECT_FALSE(console.exec("play ani S_RUN"));
  // Puts it back for TearDown, which expects to find the session in morrak.
  morrak->setGame(std::move(own));
}

TEST_F(DevConsoleGame, TriggersAndSpawning) {
  // A number that cannot be mistaken for a default, so the timeBarrier check below proves that
  // events are stamped with the world's current tick.
  world->setTickCount(1234);
  EXPECT_TRUE(console.exec("ztrigger GATE"));
  EXPECT_TRUE(console.exec("zuntrigger gate"));
  EXPECT_TRUE(console.exec("ztoggle timedemo"));
  // The world is not ticked in this test, so the events stay queued in the order they were sent.
  // Target names keep the case they were typed in.
  const auto& q = world->objects().queuedEvents();
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q[0].target, "GATE");
  EXPECT_EQ(q[0].type, TriggerEvent::T_Trigger);
  EXPECT_EQ(q[1].target, "gate");
  EXPECT_EQ(q[1].type, TriggerEvent::T_Untrigger);
  EXPECT_EQ(q[2].target, "TIMEDEMO");
  for (const TriggerEvent& e : q) {
    EXPECT_EQ(e.emitter, "");
    EXPECT_EQ(e.timeBarrier, 1234u);
  }

  // Moves the player off the start point, so the position checks at the end show that new objects
  // appear where the player stands.
  player->setPosition({5, 6, 7});
  // The counts are totals after the row. The player is already in the world, so the first wolf
  // makes two. A function, a variable, a class and an unknown name are refused and leave both
  // counts alone.
  struct Case {
    const char* line;
    bool ok;
    size_t npcs, items;
  } const cases[] = {
      {"insert wolf", true, 2, 0},     {"insert itfo_apple", true, 2, 1}, {"insert main_func", false, 2, 1},
      {"insert counter", false, 2, 1}, {"insert c_npc", false, 2, 1},     {"insert nothing", false, 2, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(console.exec(c.line), c.ok) << c.line;
    EXPECT_EQ(world->npcCount(), c.npcs) << c.line;
    EXPECT_EQ(world->objects().itmCount(), c.items) << c.line;
  }
  // Index 0 is the player, who was inserted first, so the wolf is number 1; the apple is the first
  // item.
  EXPECT_EQ(world->npcById(1)->position(), (Vantor::Vec3{5, 6, 7}));
  EXPECT_EQ(world->itmById(0)->position(), (Vantor::Vec3{5, 6, 7}));
}

}  // namespace
