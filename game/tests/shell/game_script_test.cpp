#include "morrakfixture.h"

#include "game/gamescript.h"
#include "game/gamesession.h"

#include <game_kit/gamescripts.h>
#include <game_kit/logcapture.h>
#include <skarda/addon/item.h>
#include <skarda/addon/npc.h>

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

namespace {

using morrakfixture::MorrakFixture;
using Op   = skarda::DaedalusOpcode;
using Type = skarda::DaedalusDataType;

const std::string kGameDat = "_work/Data/Scripts/_compiled/MORRAK.DAT";

class GameScriptTest : public MorrakFixture {
 protected:
  // A game object whose game script is s, and the binding over it.
  std::unique_ptr<GameScript> bind(const skarda_kit::ScriptBuilder& s) {
    put(kGameDat, s.build());
    // A fresh game object each time: the resource manager keeps what it has read.
    morrak.reset();
    res.reset();
    cmd.reset();
    make();
    return std::make_unique<GameScript>(session);
  }

  static bool logged(const game_kit::LogCapture& log, const std::string& text) {
    for (const auto& l : log.lines())
      if (l.text.find(text) != std::string::npos) return true;
    return false;
  }

  GameSession session;
};

TEST_F(GameScriptTest, EveryGlobalInstanceIsRequired) {
  for (const char* missing : {"SELF", "OTHER", "ITEM", "VICTIM", "HERO"}) {
    SCOPED_TRACE(missing);
    try {
      bind(game_kit::gameScript(missing));
      ADD_FAILURE() << "built without " << missing;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Cannot find script symbol SELF, OTHER, ITEM, VICTIM, or HERO! Cannot proceed!");
    }
  }
  // A failed binding leaves no hook behind: a later settings change reaches nothing freed.
  Morrak::settingsSetI("GAME", "language", 2);
}

TEST_F(GameScriptTest, StartingValuesAndLookups) {
  skarda_kit::ScriptBuilder s = game_kit::gameScript();
  s.int_const("NPC_DAM_DIVE_TIME", {250});
  s.int_const("PLAYER_PERC_ASSESSMAGIC", {17});
  auto gs = bind(s);

  EXPECT_EQ(gs->criticalDamageMultiplyer(), 2);
  EXPECT_FLOAT_EQ(gs->tradeValueMultiplier(), 0.3f);
  EXPECT_EQ(gs->menuMain(), "MENU_MAIN");
  EXPECT_EQ(gs->npcDamDiveTime(), 250);
  EXPECT_EQ(gs->playerPercAssessMagic(), ScriptFn(17));

  EXPECT_EQ(gs->findSymbolIndex("NO_SUCH_SYMBOL"), size_t(-1));
  EXPECT_EQ(gs->findSymbolIndex("hero"), gs->getVm().global_hero()->index());
  EXPECT_TRUE(gs->hasSymbolName("Self"));
  EXPECT_EQ(gs->findSymbol(gs->symbolsCount()), nullptr);
  // An index past 32 bits must not wrap onto symbol 0.
  EXPECT_EQ(gs->findSymbol((size_t(1) << 32) + 0), nullptr);
  EXPECT_EQ(gs->findSymbol(gs->symbolsCount() - 1), &gs->getVm().symbols().back());
}

TEST_F(GameScriptTest, AbsentOptionalConstantsFallBack) {
  skarda_kit::ScriptBuilder s = game_kit::gameScript();
  s.int_var("PLAYER_PERC_ASSESSMAGIC", 0);
  auto gs = bind(s);
  EXPECT_EQ(gs->npcDamDiveTime(), 0);
  EXPECT_FALSE(gs->playerPercAssessMagic().isValid());
  EXPECT_EQ(gs->playerPercAssessMagic(), ScriptFn(size_t(-1)));
}

TEST_F(GameScriptTest, PerceptionRangesFallBackToTheCallersDefault) {
  GameScript::PerDist d;
  d.range[0]  = 500;
  d.range[3]  = 0;
  d.range[32] = 1;
  struct Case {
    size_t perc;
    int32_t expected;
  } cases[] = {{0, 500}, {1, 77}, {3, 77}, {32, 1}, {33, 77}, {size_t(-1), 77}};
  for (const Case& c : cases) EXPECT_EQ(d.at(c.perc, 77), c.expected) << c.perc;
}

TEST_F(GameScriptTest, EngineMemoryPackagesLiftTheConstGuard) {
  // With the packages' markers the machine may write constants; without them the write is a
  // script fault, logged and skipped.
  for (bool packages : {false, true}) {
    SCOPED_TRACE(packages);
    skarda_kit::ScriptBuilder s = game_kit::gameScript();
    if (packages) game_kit::addEngineMemoryMarkers(s);
    s.int_const("K", {1});
    s.function("WRITE_K");
    s.code().label("WRITE_K").pushi(7).pushv("K").op(Op::MOVI).op(Op::RSR);
    auto gs = bind(s);
    gs->getVm().call_function(gs->findSymbol("WRITE_K"));
    EXPECT_EQ(gs->findSymbol("K")->get_int(0), packages ? 7 : 1);
    EXPECT_EQ(gs->menuMain(), "MENU_MAIN");
  }
  // One of the six markers missing is no package.
  skarda_kit::ScriptBuilder s = game_kit::gameScript();
  s.int_const("IKARUS_VERSION", {1});
  s.int_var("MEM_INITALL");
  s.int_var("MEM_READINT");
  s.int_var("MEM_WRITEINT");
  s.int_var("_@");
  EXPECT_FALSE(DirectMemory::isRequired(s.load()));
  s.string_const("_^", {""});
  EXPECT_TRUE(DirectMemory::isRequired(s.load()));
}

TEST_F(GameScriptTest, OnlyALanguageChangeReachesTheBinding) {
  auto gs = bind(game_kit::gameScript());
  const int32_t start = gs->scriptLang();
  EXPECT_EQ(start, Morrak::settingsGetI("GAME", "language"));
  Morrak::settingsSetI("GAME", "x", 5);
  EXPECT_EQ(gs->scriptLang(), start);
  Morrak::settingsSetI("GAME", "language", 3);
  EXPECT_EQ(gs->scriptLang(), 3);
  // Destroyed, the binding leaves the signal: a later change must reach nothing freed.
  gs.reset();
  Morrak::settingsSetI("GAME", "language", 4);
}

TEST_F(GameScriptTest, RandomNumbersFollowTheStandardGenerator) {
  auto gs = bind(game_kit::gameScript());
  EXPECT_EQ(gs->rand(100), 12u);
  EXPECT_EQ(gs->rand(100), 2u);
  // A bound of 0 draws like a bound of 1: 0, and the generator advances.
  EXPECT_EQ(gs->rand(0), 0u);
  std::mt19937 ref(5489);
  for (int i = 0; i < 3; ++i) (void)ref();
  EXPECT_EQ(gs->rand(1u << 31), ref() % (1u << 31));
}

TEST_F(GameScriptTest, SchemeLists) {
  skarda_kit::ScriptBuilder s = game_kit::gameScript();
  s.string_const("LIST", {"BENCH,CHAIR,,THRONE,"});
  s.string_const("EMPTY", {""});
  s.string_const("LEADING", {",BED"});
  s.string_const("DOUBLE", {"A,,,B"});
  s.int_const("NOT_TEXT", {1});
  auto gs = bind(s);
  struct Case {
    const char* scheme;
    const char* list;
    bool expected;
  } cases[] = {
      {"BENCH", "LIST", true},   {"CHAIR", "LIST", true},   {"THRONE", "LIST", true},
      {"", "LIST", true},        {"bench", "LIST", false},  {"BENC", "LIST", false},
      {"BENCH,", "LIST", false}, {"", "EMPTY", true},       {"A", "EMPTY", false},
      {"", "LEADING", true},     {"BED", "LEADING", true},  {"B", "DOUBLE", true},
      {"", "DOUBLE", true},      {",", "DOUBLE", false},    {"BENCH", "ABSENT", false},
      {"BENCH", "NOT_TEXT", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gs->searchScheme(c.scheme, c.list), c.expected) << c.scheme << " in " << c.list;
}

TEST_F(GameScriptTest, SchemesToBodyStates) {
  skarda_kit::ScriptBuilder s = game_kit::gameScript();
  s.string_const("MOB_SIT", {"BENCH,BED"});
  s.string_const("MOB_LIE", {"BED"});
  s.string_const("MOB_CLIMB", {"LADDER"});
  s.string_const("MOB_NOTINTERRUPTABLE", {"DOOR"});
  auto gs = bind(s);
  struct Case {
    const char* scheme;
    BodyState expected;
  } cases[] = {{"BENCH", BS_SIT},
               {"BED", BS_SIT},
               {"LADDER", BS_CLIMB},
               {"DOOR", BS_MOBINTERACT},
               {"CHEST", BS_MOBINTERACT_INTERRUPT}};
  for (const Case& c : cases) EXPECT_EQ(gs->schemeToBodystate(c.scheme), c.expected) << c.scheme;

  // A script without the lists treats every scheme as interruptible.
  gs.reset();
  auto bare = bind(game_kit::gameScript());
  EXPECT_EQ(bare->schemeToBodystate("BENCH"), BS_MOBINTERACT_INTERRUPT);
}

TEST_F(GameScriptTest, InstancesAndWorldHooks) {
  skarda_kit::ScriptBuilder s = game_kit::gameScript();
  s.instance("ITFO_APPLE", "C_ITEM", "ITFO_APPLE");
  s.code().label("ITFO_APPLE").pushi(25).pushv("C_ITEM.VALUE").op(Op::MOVI).op(Op::RSR);
  s.instance("PC_HERO", "C_NPC", "PC_HERO");
  s.code().label("PC_HERO").op(Op::RSR);
  s.int_const("COUNTER", {0});
  auto gs = bind(s);
  auto& vm = gs->getVm();

  {
    game_kit::LogCapture log;
    gs->initializeInstanceItem(std::make_shared<skarda::IItem>(), gs->symbolsCount() + 3);
    EXPECT_TRUE(logged(log, "Cannot initialize item " + std::to_string(gs->symbolsCount() + 3) +
                                ": Symbol not found."));
  }
  auto apple = std::make_shared<skarda::IItem>();
  gs->initializeInstanceItem(apple, gs->findSymbolIndex("ITFO_APPLE"));
  EXPECT_EQ(apple->value, 25);
  EXPECT_EQ(apple->symbol_index(), gs->findSymbolIndex("ITFO_APPLE"));
  EXPECT_EQ(gs->findSymbol("ITFO_APPLE")->get_instance(), apple);

  // Removing a character clears the symbol at its own index, even when it holds another by now.
  auto hero  = std::make_shared<skarda::INpc>();
  auto other = std::make_shared<skarda::INpc>();
  vm.allocate_instance(hero, gs->findSymbol("PC_HERO"));
  gs->findSymbol("PC_HERO")->set_instance(other);
  gs->onWldInstanceRemoved(hero.get());
  EXPECT_EQ(gs->findSymbol("PC_HERO")->get_instance(), nullptr);
  gs->onWldInstanceRemoved(nullptr);

  // A world change empties every symbol holding a character or an item, and only those.
  vm.global_self()->set_instance(hero);
  vm.global_item()->set_instance(apple);
  gs->findSymbol("PC_HERO")->set_instance(other);
  gs->resetVarPointers();
  for (const char* name : {"SELF", "ITEM", "PC_HERO", "ITFO_APPLE"})
    EXPECT_EQ(gs->findSymbol(name)->get_instance(), nullptr) << name;
}

}  // namespace
