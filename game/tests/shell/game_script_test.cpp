/*
 * Drives a GameScript from its construction through lookups and calls into the script to the
 * externals the script calls back. A test takes the basic script from game_kit::gameScript(), adds
 * symbols with a few hand-assembled instructions and passes it to bind(), which lets errors of the
 * constructor through. Script functions and initialisers leave their results in variables or
 * record fields, which the test reads back afterwards. Tests about characters create an Npc and
 * give it a script record by hand; GameScriptCalls shares one script of recording functions for
 * this.
 */
#include "gamescriptfixture.h"
#include "morrakfixture.h"

#include "game/definitions/spelldefinitions.h"
#include "game/definitions/svmdefinitions.h"
#include "game/gamescript.h"
#include "game/gamesession.h"
#include "world/objects/item.h"
#include "world/world.h"

#include <game_kit/externaltable.h>
#include <game_kit/gamescripts.h>
#include <game_kit/logcapture.h>
#include <game_kit/scriptimages.h>
#include <skarda/addon/item.h>
#include <skarda/addon/npc.h>

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <stdexcept>

namespace {

using Op   = skarda::DaedalusOpcode;
using Type = skarda::DaedalusDataType;

class GameScriptTest : public gamescriptfixture::GameScriptFixture {};

// An item instance whose initialiser sets its name.
void namedItem(skarda_kit::ScriptBuilder& s, const std::string& instance, const std::string& name) {
  s.string_const(instance + "_NAME", {name});
  s.instance(instance, "C_ITEM", instance);
  // An assignment pushes the source first and the target second, then the move. The text needs a
  // constant of its own because a string move takes a symbol as its source.
  s.code().label(instance).pushv(instance + "_NAME").pushv("C_ITEM.NAME").op(Op::MOVS).op(Op::RSR);
}

// The argument of gameScript() leaves one symbol out. The message is the same for all five, so the
// trace is what tells which one a failure belongs to.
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

  // The script declares no DAM_CRITICAL_MULTIPLIER, so this 2 is the fallback, while the 250 and
  // the 17 below are read from it.
  EXPECT_EQ(gs->criticalDamageMultiplyer(), 2);
  EXPECT_EQ(gs->menuMain(), "MENU_MAIN");
  EXPECT_EQ(gs->npcDamDiveTime(), 250);
  EXPECT_EQ(gs->playerPercAssessMagic(), ScriptFn(17));

  EXPECT_EQ(gs->findSymbolIndex("NO_SUCH_SYMBOL"), size_t(-1));
  // Symbol names are found in any letter case: "hero" leads to HERO and "Self" to SELF.
  EXPECT_EQ(gs->findSymbolIndex("hero"), gs->getVm().global_hero()->index());
  EXPECT_TRUE(gs->hasSymbolName("Self"));
  // The count is the first index that is out of range, and it gives null instead of an error.
  EXPECT_EQ(gs->findSymbol(gs->symbolsCount()), nullptr);
  // An index past 32 bits must not wrap onto symbol 0.
  EXPECT_EQ(gs->findSymbol((size_t(1) << 32) + 0), nullptr);
  EXPECT_EQ(gs->findSymbol(gs->symbolsCount() - 1), &gs->getVm().symbols().back());
}

TEST_F(GameScriptTest, AbsentOptionalConstantsFallBack) {
  skarda_kit::ScriptBuilder s = game_kit::gameScript();
  // Declared as a variable, not as a constant, so the binding treats it as missing. The missing
  // function is the invalid index size_t(-1), not symbol 0.
  s.int_var("PLAYER_PERC_ASSESSMAGIC", 0);
  auto gs = bind(s);
  EXPECT_EQ(gs->npcDamDiveTime(), 0);
  EXPECT_FALSE(gs->playerPercAssessMagic().isValid());
  EXPECT_EQ(gs->playerPercAssessMagic(), ScriptFn(size_t(-1)));
}

// A range of 0 means not set, whether it was written as 0 like entry 3 or never touched like entry
// 1, and at() then gives the caller's 77. Entry 32 is the last one that is read; 33 and size_t(-1)
// are out of range and give 77 as well.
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
    // K starts at 1. With the markers the script's 7 arrives, without them the old value stays and
    // the call still returns to the test.
    EXPECT_EQ(gs->findSymbol("K")->get_int(0), packages ? 7 : 1);
    // Read after the call to show that the binding goes on working after the fault.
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
  // Adding the sixth name to the same builder tips the answer. The markers are an int constant,
  // int variables and a string constant here, so plain declarations are enough to count as the
  // packages.
  s.string_const("_^", {""});
  EXPECT_TRUE(DirectMemory::isRequired(s.load()));
}

TEST_F(GameScriptTest, OnlyALanguageChangeReachesTheBinding) {
  auto gs = bind(game_kit::gameScript());
  const int32_t start = gs->scriptLang();
  EXPECT_EQ(start, Morrak::settingsGetI("GAME", "language"));
  // Another key of the same section also fires the settings signal, and the language must come
  // through it unchanged.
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
  // The first two outputs of std::mt19937 from its default seed 5489 are 3499211612 and 581869302,
  // which leave 12 and 2 modulo 100.
  EXPECT_EQ(gs->rand(100), 12u);
  EXPECT_EQ(gs->rand(100), 2u);
  // A bound of 0 draws like a bound of 1: 0, and the generator advances.
  EXPECT_EQ(gs->rand(0), 0u);
  std::mt19937 ref(5489);
  // Skips the three numbers drawn above, the one for the bound of 0 included. If that call had
  // drawn nothing, the two generators would be out of step.
  for (int i = 0; i < 3; ++i) (void)ref();
  // A bound of 2 to the 31st keeps 31 bits of the output, so a generator that agrees only in its
  // small remainders would fail here.
  EXPECT_EQ(gs->rand(1u << 31), ref() % (1u << 31));
}

// searchScheme() compares whole entries between commas, letter for letter. "BENCH,CHAIR,,THRONE,"
// also contains empty entries, in the middle and after the last comma, so an empty scheme is found
// there. "BENC" is only part of an entry and "BENCH," reaches over a comma, so both miss. A list
// that is absent or not a text finds nothing.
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

// The lists are asked in a fixed order. BED stands in both MOB_SIT and MOB_LIE and gives BS_SIT,
// so sitting is asked before lying. A scheme in none of the lists, such as CHEST, ends as an
// interruptible interaction.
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

// Follows a record through its life: an initialiser fills it, its symbol holds it, removing it
// from the world clears the symbol, and a world change clears all such symbols at once.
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
    // Three past the count is no symbol. The call must log that and return without touching the
    // machine's code.
    gs->initializeInstanceItem(std::make_shared<skarda::IItem>(), gs->symbolsCount() + 3);
    EXPECT_TRUE(logged(log, "Cannot initialize item " + std::to_string(gs->symbolsCount() + 3) +
                                ": Symbol not found."));
  }
  auto apple = std::make_shared<skarda::IItem>();
  gs->initializeInstanceItem(apple, gs->findSymbolIndex("ITFO_APPLE"));
  EXPECT_EQ(apple->value, 25);
  // The record keeps the index of the symbol it was made for, and the symbol in turn holds the
  // record. Later lookups and the removal below rely on both directions.
  EXPECT_EQ(apple->symbol_index(), gs->findSymbolIndex("ITFO_APPLE"));
  EXPECT_EQ(gs->findSymbol("ITFO_APPLE")->get_instance(), apple);

  // Removing a character clears the symbol at its own index, even when it holds another by now.
  auto hero  = std::make_shared<skarda::INpc>();
  auto other = std::make_shared<skarda::INpc>();
  vm.allocate_instance(hero, gs->findSymbol("PC_HERO"));
  // set_instance() changes only what the symbol holds; hero still carries PC_HERO's index.
  // Removing hero therefore clears the symbol although other is in it.
  gs->findSymbol("PC_HERO")->set_instance(other);
  gs->onWldInstanceRemoved(hero.get());
  EXPECT_EQ(gs->findSymbol("PC_HERO")->get_instance(), nullptr);
  // A character without a record is accepted and does nothing.
  gs->onWldInstanceRemoved(nullptr);

  // A world change empties every symbol holding a character or an item, and only those.
  vm.global_self()->set_instance(hero);
  vm.global_item()->set_instance(apple);
  // The removal above emptied this symbol, so it is filled again to give the reset something to
  // clear.
  gs->findSymbol("PC_HERO")->set_instance(other);
  gs->resetVarPointers();
  for (const char* name : {"SELF", "ITEM", "PC_HERO", "ITFO_APPLE"})
    EXPECT_EQ(gs->findSymbol(name)->get_instance(), nullptr) << name;
}

// The second edition reads its constants from the script and falls back to 1 for trade and 550 for
// the view time; a view time of 0 or below counts as absent too. The first edition uses the same
// fallbacks even when the constants exist, and looks for its currency and lock pick under other
// instance names.
TEST_F(GameScriptTest, StartUpValuesPerEdition) {
  struct Case {
    const char* what;
    bool first;
    bool constants;  // the script declares the second edition's constants
    float viewTime;  // VIEW_TIME_PER_CHAR, when declared
    float tradeMult;
    float viewTimeExpected;
    const char* gold;
    bool lockPick, refresh;
  } cases[] = {
      {"second edition, constants absent", false, false, 0, 1.f, 550.f, "", false, false},
      {"second edition, constants read", false, true, 80, 0.5f, 80.f, "Gold", true, true},
      {"second edition, a view time of 0", false, true, 0, 0.5f, 550.f, "Gold", true, true},
      {"second edition, a negative view time", false, true, -3, 0.5f, 550.f, "Gold", true, true},
      {"first edition ignores the constants", true, true, 80, 1.f, 550.f, "Nugget", true, false},
      {"first edition without its items", true, false, 0, 1.f, 550.f, "", false, false},
  };
  // The folder cannot be unmarked again: the second edition's cases come first.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Marks the game folder for good, so a second-edition case placed after a first-edition one
    // would run as the wrong edition.
    if (c.first) firstEdition();
    skarda_kit::ScriptBuilder s = game_kit::gameScript();
    if (c.constants) {
      s.float_const("TRADE_VALUE_MULTIPLIER", {0.5f});
      s.float_const("VIEW_TIME_PER_CHAR", {c.viewTime});
      s.string_const("TRADE_CURRENCY_INSTANCE", {"ITMI_GOLD"});
      namedItem(s, "ITMI_GOLD", "Gold");
      namedItem(s, "ITKE_LOCKPICK", "Pick");
      s.function("B_REFRESHATINSERT");
      s.code().label("B_REFRESHATINSERT").op(Op::RSR);
    }
    // The first-edition case has the items of both editions. Looking up the wrong names would then
    // give "Gold" and the other pick's index instead of finding nothing.
    if (c.first && c.constants) {
      namedItem(s, "ITMINUGGET", "Nugget");
      namedItem(s, "ITKELOCKPICK", "Pick1");
    }
    auto gs = bind(s);
    // Confirms that the folder's mark has taken effect before the values that depend on it are
    // compared.
    EXPECT_EQ(Morrak::inst()->version().game, c.first ? 1 : 2);
    EXPECT_FLOAT_EQ(gs->tradeValueMultiplier(), c.tradeMult);
    EXPECT_FLOAT_EQ(gs->viewTimePerCharacter(), c.viewTimeExpected);
    EXPECT_EQ(gs->currencyName(), c.gold);
    // Symbol and name go together: without a currency the symbol is null and the name empty.
    EXPECT_EQ(gs->goldId() != nullptr, std::string(c.gold) != "");
    EXPECT_EQ(gs->lockPickSymbol() != nullptr, c.lockPick);
    if (c.lockPick)
      EXPECT_EQ(gs->lockPickId(), gs->findSymbolIndex(c.first ? "ITKELOCKPICK" : "ITKE_LOCKPICK"));
    else
      EXPECT_EQ(gs->lockPickId(), 0u);
    EXPECT_EQ(gs->refreshAtInsert() != nullptr, c.refresh);
    EXPECT_EQ(gs->criticalDamageMultiplyer(), 2);
  }
}

// The constant exists and has the right type but names no instance. That is treated like a missing
// currency instead of ending the construction, and the 5 shows that the other constants are still
// read.
TEST_F(GameScriptTest, CurrencyNamingAMissingInstance) {
  skarda_kit::ScriptBuilder s = game_kit::gameScript();
  s.string_const("TRADE_CURRENCY_INSTANCE", {"ITMI_NOTHERE"});
  s.int_const("DAM_CRITICAL_MULTIPLIER", {5});
  auto gs = bind(s);
  EXPECT_EQ(gs->goldId(), nullptr);
  EXPECT_EQ(gs->currencyName(), "");
  EXPECT_EQ(gs->criticalDamageMultiplyer(), 5);
}

TEST_F(GameScriptTest, SpellTablesAreRequired) {
  for (const char* missing : {"spellFxInstanceNames", "spellFxAniLetters"}) {
    SCOPED_TRACE(missing);
    skarda_kit::ScriptBuilder s = game_kit::gameScript(missing);
    s.int_const("GIL_MAX", {4});
    try {
      bind(s);
      ADD_FAILURE() << "built without " << missing;
    } catch (const std::runtime_error& e) {
      // Either table missing gives the same text, so the message alone does not say which one it
      // was.
      EXPECT_STREQ(e.what(), "spellFxInstanceNames and/or spellFxAniLetters not found");
    }
  }
}

TEST_F(GameScriptTest, FocusRecords) {
  skarda_kit::ScriptBuilder s = game_kit::gameScript();
  s.instance("FOCUS_NORMAL", "C_FOCUS", "FOCUS_NORMAL");
  s.code().label("FOCUS_NORMAL").pushi(9).pushv("C_FOCUS.NPC_PRIO").op(Op::MOVI).op(Op::RSR);
  auto gs = bind(s);
  // The 9 comes from the initialiser, which proves that it ran on the record the binding keeps.
  EXPECT_EQ(gs->focusNorm().npc_prio, 9);
  EXPECT_EQ(gs->focusNorm().symbol_index(), gs->findSymbolIndex("FOCUS_NORMAL"));
  // Absent: the default record.
  EXPECT_EQ(gs->focusMelee().npc_prio, 0);
  // The default record was never attached to a symbol, so its index stays at the 32-bit all-ones
  // value. That tells it apart from a record whose priorities happen to be 0.
  EXPECT_EQ(gs->focusMelee().symbol_index(), uint32_t(-1));
  // The initialiser ran with the record as SELF and current instance, and both are back.
  EXPECT_EQ(gs->getVm().global_self()->get_instance(), nullptr);
  EXPECT_EQ(gs->getVm().unsafe_get_gi(), nullptr);
}

// The script's table is square with a side of the rounded-down root of TAB_ANZAHL, while the
// binding's own table is as wide as the guild count. Rows therefore have to be copied one by one
// with two different widths, and what the script does not supply is 0.
TEST_F(GameScriptTest, GuildAttitudeTable) {
  const auto ramp = [](int32_t n) {
    std::vector<int32_t> v;
    // Gives 1, 2, 3, 1 and so on, never 0, so a 0 in the result can only be a place the array did
    // not fill.
    for (int32_t i = 0; i < n; ++i) v.push_back(1 + i % 3);
    return v;
  };
  struct Case {
    const char* what;
    int32_t gilMax, tabAnzahl;
    std::vector<int32_t> table;  // GIL_ATTITUDES; empty for none
    // The guild count and the side expected after binding. 16 gives a side of 4, 17 still gives 4,
    // and 1600 gives 40; negative values give 0.
    size_t count, side;
  } cases[] = {
      {"66 guilds over a 4 by 4 table", 66, 16, {}, 66, 4},
      {"a count that is no square rounds its root down", 66, 17, {}, 66, 4},
      {"negative counts are none", -4, -16, {}, 0, 0},
      {"a table wider than the guilds", 3, 16, {}, 3, 4},
      {"an array shorter than its side says", 66, 16, {1, 2, 3, 0, 2}, 66, 4},
      {"an array that ends in the second of forty rows", 40, 1600, ramp(45), 40, 40},
      {"an array that ends on a row's last entry", 40, 1600, ramp(80), 40, 40},
      {"a cap on the guilds", 5000, 0, {}, GameScript::maxGuilds, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    skarda_kit::ScriptBuilder s = game_kit::gameScript();
    s.int_const("GIL_MAX", {c.gilMax});
    s.int_const("TAB_ANZAHL", {c.tabAnzahl});
    std::vector<int32_t> table = c.table;
    if (table.empty())
      for (int32_t i = 0; i < 16; ++i) table.push_back(i % 4);
    // The array's length is independent of TAB_ANZAHL on purpose: several cases promise more
    // entries than they have.
    s.int_const("GIL_ATTITUDES", table);
    auto gs = bind(s);
    ASSERT_EQ(gs->guildCount(), c.count);
    EXPECT_EQ(gs->guildTableSize(), c.side);
    ASSERT_EQ(gs->guildAttitudes().size(), c.count * c.count);
    // Only rows and columns that exist on both sides are copied. With 3 guilds over a side of 4
    // the fourth column is skipped, so guild 1's row starts at entry 4 and not at entry 3.
    const size_t copied = std::min(c.count, c.side);
    for (size_t i = 0; i < c.count; ++i)
      for (size_t j = 0; j < c.count; ++j) {
        const size_t src = i * c.side + j;
        // With five entries and a side of 4, row 1 column 0 reads entry 4, which is 2, and column
        // 1 would read entry 5, past the end, so it is 0. With 45 entries and a side of 40, row 1
        // is filled up to column 4 and 0 from column 5 on.
        const int32_t expected = i < copied && j < copied && src < table.size() ? table[src] : 0;
        ASSERT_EQ(gs->guildAttitudes()[i * c.count + j], expected) << i << "," << j;
      }
  }
}

TEST_F(GameScriptTest, AttitudesBetweenCharacters) {
  skarda_kit::ScriptBuilder s = game_kit::gameScript();
  s.int_const("GIL_MAX", {3});
  // 9 entries give a side of 3, matching the three guilds, so no place of the table is left at 0
  // by the copying.
  s.int_const("TAB_ANZAHL", {9});
  // Row = the first character's guild.
  s.int_const("GIL_ATTITUDES", {3, 2, 0, 1, 3, 2, 0, 0, 3});
  auto gs = bind(s);

  World world("TEST.ZEN");
  auto npc = [&](int32_t guild, NpcProcessPolicy policy = NpcProcessPolicy::AiNormal) {
    // Attitudes need only a record with a guild in it, so these records are not attached to any
    // instance.
    auto n   = std::make_unique<Npc>(world, size_t(-1), "", policy);
    n->hnpc  = std::make_shared<skarda::INpc>();
    n->hnpc->guild = guild;
    return n;
  };
  auto a = npc(0), b = npc(1), c = npc(2), far = npc(40), neg = npc(-3);
  auto player = npc(1, NpcProcessPolicy::Player);
  // Row 0 is 3, 2, 0 and row 1 is 1, 3, 2. Guild 0 towards 1 reads the 2 and guild 1 towards 0 the
  // 1, so the two directions differ and swapped arguments would show.
  EXPECT_EQ(gs->guildAttitude(*a, *b), ATT_NEUTRAL);
  EXPECT_EQ(gs->guildAttitude(*b, *a), ATT_ANGRY);
  EXPECT_EQ(gs->guildAttitude(*c, *a), ATT_HOSTILE);
  // Guilds beyond the table use its last row or column.
  EXPECT_EQ(gs->guildAttitude(*far, *far), ATT_FRIENDLY);
  EXPECT_EQ(gs->guildAttitude(*b, *far), ATT_NEUTRAL);
  // A negative guild compares as unsigned: it reads as the largest guild, so the last row too.
  EXPECT_EQ(gs->guildAttitude(*neg, *b), ATT_HOSTILE);

  // A permanent attitude counts only towards the player.
  c->permAttitude = ATT_FRIENDLY;
  // The mark sits on c, and it applies whichever of the two is passed first, as long as the other
  // is the player. Towards a the table still decides: row 2, column 0 is 0, hostile.
  EXPECT_EQ(gs->personAttitude(*player, *c), ATT_FRIENDLY);
  EXPECT_EQ(gs->personAttitude(*c, *player), ATT_FRIENDLY);
  EXPECT_EQ(gs->personAttitude(*c, *a), ATT_HOSTILE);
  EXPECT_EQ(gs->personAttitude(*player, *a), ATT_ANGRY);

  // Here the order matters, unlike for personAttitude(): c towards the player is friendly fire,
  // the player towards c is not, although the attitude is friendly both ways.
  EXPECT_FALSE(gs->isFriendlyFire(*player, *c));
  EXPECT_TRUE(gs->isFriendlyFire(*c, *player));
  EXPECT_TRUE(gs->isFriendlyFire(*a, *a));
  EXPECT_FALSE(gs->isFriendlyFire(*c, *a));
  // A party member (second edition: mark 15) spares only the player.
  b->hnpc->aivar[15] = 1;
  // Guild 2 is hostile to guild 1 in the table, entry 0, so only the mark can spare the player in
  // the second check.
  b->hnpc->guild     = 2;
  EXPECT_FALSE(gs->isFriendlyFire(*b, *a));
  EXPECT_TRUE(gs->isFriendlyFire(*b, *player));
  b->hnpc->aivar[15] = 0;
  // Mark 36 is set instead of 15. In this edition it does not count, and the hostile entry of the
  // table decides again.
  b->hnpc->aivar[36] = 1;
  EXPECT_FALSE(gs->isFriendlyFire(*b, *player));
}

// Bringing a guild down to the last row needs at least one row. With a count of 0 there is none,
// so the lookup has to leave before it indexes the empty table.
TEST_F(GameScriptTest, AnEmptyGuildTableGivesTheDefault) {
  auto gs = bind(game_kit::gameScript());
  World world("TEST.ZEN");
  Npc a(world, size_t(-1), ""), b(world, size_t(-1), "");
  EXPECT_EQ(gs->guildCount(), 0u);
  EXPECT_EQ(gs->guildAttitude(a, b), Attitude(0));
}

// After the initialiser has run, the binding copies guild 1's values over guilds 0 to 14. Values
// the script sets for those guilds are lost, while guild 15 and up keep their own.
TEST_F(GameScriptTest, GuildValuesFollowTheHumans) {
  skarda_kit::ScriptBuilder s = game_kit::gameScript();
  s.instance("GIL_VALUES", "C_GILVALUES", "GIL_VALUES");
  s.string_const("EMITTER", {"PFX_BLOOD"});
  auto& code = s.code().label("GIL_VALUES");
  // Writes 100, 101 and 115 into elements 0, 1 and 15. Element 0 must later read 101, which shows
  // that it was overwritten and not merely filled where empty.
  for (int g : {0, 1, 15}) code.pushi(100 + g).pushvv("C_GILVALUES.SWIM_TIME", uint8_t(g)).op(Op::MOVI);
  code.pushv("EMITTER").pushvv("C_GILVALUES.BLOOD_EMITTER", 1).op(Op::MOVS).op(Op::RSR);
  auto gs = bind(s);
  const skarda::IGuildValues& v = gs->guildVal();
  for (int g = 0; g < 15; ++g) {
    EXPECT_EQ(v.swim_time[g], 101) << g;
    EXPECT_EQ(v.blood_emitter[g], "PFX_BLOOD") << g;
  }
  EXPECT_EQ(v.swim_time[15], 115);
  // Only element 1 got the text, so guild 15 stays empty: the copying stops before it.
  EXPECT_EQ(v.blood_emitter[15], "");

  // Without the instance every guild reads zeros.
  gs.reset();
  gs = bind(game_kit::gameScript());
  EXPECT_EQ(gs->guildVal().swim_time[1], 0);
}

// Creating a character takes two steps in the script: the initialiser fills the record, then the
// daily routine named in it runs with that record as SELF. The globals must afterwards be what
// they were before.
TEST_F(GameScriptTest, CharacterInstances) {
  skarda_kit::ScriptBuilder s = game_kit::gameScript();
  s.int_var("SEEN_ROUTINE");
  const auto routine = s.function("RTN_START");
  // The routine runs with the new character as SELF: it copies SELF's id.
  s.code().label("RTN_START").gmovi("SELF").pushv("C_NPC.ID").pushv("SEEN_ROUTINE").op(Op::MOVI).op(Op::RSR);
  s.instance("BAU_1", "C_NPC", "BAU_1");
  s.code()
      .label("BAU_1")
      .pushi(42)
      .pushv("C_NPC.ID")
      .op(Op::MOVI)
      .pushi(int32_t(routine))
      .pushv("C_NPC.DAILY_ROUTINE")
      .op(Op::MOVI)
      .op(Op::RSR);
  auto gs = bind(s);
  auto& vm = gs->getVm();

  auto before = std::make_shared<skarda::INpc>();
  // An earlier SELF is set so that putting it back can be told apart from clearing it.
  vm.global_self()->set_instance(before);
  auto npc = std::make_shared<skarda::INpc>();
  gs->initializeInstanceNpc(npc, gs->findSymbolIndex("BAU_1"));
  EXPECT_EQ(npc->id, 42);
  EXPECT_EQ(npc->daily_routine, int32_t(routine));
  // 42 is the id set by the initialiser, so the routine ran after it; the other way round it would
  // have copied 0.
  EXPECT_EQ(gs->findSymbol("SEEN_ROUTINE")->get_int(0), 42);
  EXPECT_EQ(gs->findSymbol("BAU_1")->get_instance(), npc);
  EXPECT_EQ(vm.global_self()->get_instance(), before);
  EXPECT_EQ(vm.unsafe_get_gi(), nullptr);

  game_kit::LogCapture log;
  auto lost = std::make_shared<skarda::INpc>();
  gs->initializeInstanceNpc(lost, gs->symbolsCount());
  EXPECT_TRUE(logged(log, "Cannot initialize NPC " + std::to_string(gs->symbolsCount()) + ": Symbol not found."));
  // An unknown index is logged and the record stays unattached, with the all-ones index it was
  // created with.
  EXPECT_EQ(lost->symbol_index(), uint32_t(-1));
}

// A spell instance whose initialiser sets its type.
void spell(skarda_kit::ScriptBuilder& s, const std::string& name, int32_t type) {
  s.instance(name, "C_SPELL", name);
  s.code().label(name).pushi(type).pushv("C_SPELL.SPELLTYPE").op(Op::MOVI).op(Op::RSR);
}

// Names are looked up behind the prefix SPELL_, in any letter case but in full: "fire" and
// "firebolt " with its trailing blank miss. A miss logs the name and gives one empty record
// instead of null, so callers can read its fields.
TEST_F(GameScriptTest, SpellsByNameAndById) {
  skarda_kit::ScriptBuilder s = game_kit::gameScript();
  spell(s, "SPELL_LIGHT", 2);
  spell(s, "SPELL_FIREBOLT", 1);
  // 200 characters, to show that a long name is neither cut short nor refused.
  const std::string longName(200, 'Q');
  spell(s, "SPELL_" + longName, 2);
  auto gs = bind(s);
  SpellDefinitions& spells = gs->spellDefinitions();

  struct Case {
    std::string name;
    const char* symbol;  // null: the empty record
  } cases[] = {
      {"firebolt", "SPELL_FIREBOLT"}, {"FireBolt", "SPELL_FIREBOLT"}, {"LIGHT", "SPELL_LIGHT"},
      {"fire", nullptr},              {"firebolt ", nullptr},       {"", nullptr},
      {"f\xc3\xa9u", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    game_kit::LogCapture log;
    const skarda::ISpell& rec = spells.find(c.name);
    if (c.symbol != nullptr) {
      EXPECT_EQ(rec.symbol_index(), gs->findSymbolIndex(c.symbol));
    } else {
      EXPECT_EQ(rec.symbol_index(), uint32_t(-1));
      EXPECT_EQ(rec.spell_type, 0);
      EXPECT_TRUE(logged(log, "invalid spell [" + c.name + "]"));
    }
  }
  EXPECT_EQ(spells.find(std::string(200, 'q')).symbol_index(), gs->findSymbolIndex("SPELL_" + longName));
  EXPECT_EQ(spells.find("firebolt").spell_type, 1);

  // Ids index the script's name table (LIGHT, FIREBOLT).
  EXPECT_EQ(&gs->spellDesc(1), &spells.find("firebolt"));
  EXPECT_EQ(&gs->spellDesc(0), &spells.find("light"));
  EXPECT_EQ(gs->spellVfx(0), nullptr);
  // Ids past the table (a mod's inconsistent data) read as the empty record, never another spell.
  for (int32_t id : {-1, 2, 65536, 65537}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(gs->spellDesc(id).symbol_index(), uint32_t(-1));
    EXPECT_EQ(gs->spellDesc(id).spell_type, 0);
    EXPECT_EQ(gs->spellVfx(id), nullptr);
  }
}

TEST_F(GameScriptTest, AFaultingSpellLeavesTheConstruction) {
  skarda_kit::ScriptBuilder s = game_kit::gameScript();
  s.instance("SPELL_BAD", "C_SPELL", "SPELL_BAD");
  // Far past the end of the code: the machine cannot run it.
  s.record("SPELL_BAD").address_label = {};
  s.record("SPELL_BAD").word          = 0x7FFFF000;
  // The spells' initialisers run while the binding is built, so the error comes out of bind() and
  // not out of a later lookup.
  EXPECT_THROW(bind(s), skarda::Error);
}

// A speech starting with $ names a member of C_SVM, and the voice number picks the instance SVM_
// plus that number. The member is found in any letter case, and the text comes back with the
// letters the script gave it. Anything that does not fit gives an empty text.
TEST_F(GameScriptTest, VoiceMessages) {
  skarda_kit::ScriptBuilder s = game_kit::gameScript();
  s.string_const("TXT_12", {"$SmallTalk01_12"});
  s.instance("SVM_12", "C_SVM", "SVM_12");
  s.code().label("SVM_12").pushv("TXT_12").pushv("C_SVM.SMALLTALK01").op(Op::MOVS).op(Op::RSR);
  // The name fits voice 3 but the symbol is an int variable, so it must be passed over and not run
  // as an instance.
  s.int_var("SVM_3");
  auto gs = bind(s);
  SvmDefinitions& svm = gs->svmDefinitions();

  struct Case {
    const char* speech;
    int voice;
    const char* expected;
  } cases[] = {
      {"$SMALLTALK01", 12, "$SmallTalk01_12"},
      {"$smalltalk01", 12, "$SmallTalk01_12"},
      {"SMALLTALK01", 12, ""},
      {"", 12, ""},
      {"$", 12, ""},
      {"$SMALLTALK01", -1, ""},
      {"$SMALLTALK01", 4, ""},    // no such voice
      {"$SMALLTALK01", 3, ""},    // a voice name that is no instance
      {"$NOSUCHLINE", 12, ""},
      {"$SMALLTALK01", 2000000000, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(svm.find(c.speech, c.voice), c.expected) << c.speech << " " << c.voice;
  // A long member name is only a miss.
  EXPECT_EQ(svm.find("$" + std::string(200, 'A'), 12), "");
}

// A state is known by its start function; the loop and end functions are found by adding _LOOP and
// _END to that function's name. The state tests compare the start function the character is in
// with that of the named state.
TEST_F(GameScriptTest, AiStatesAndStateTests) {
  skarda_kit::ScriptBuilder s = game_kit::gameScript();
  for (const char* f : {"ZS_DEAD", "ZS_DEAD_LOOP", "ZS_DEAD_END", "ZS_TALK", "ZS_ATTACK", "ZS_MM_ATTACK_LOOP"}) {
    s.function(f);
    s.code().label(f).op(Op::RSR);
  }
  auto gs = bind(s);

  // Kept as a reference over all the lookups below, so the cache must not move its entries when it
  // grows.
  const AiState& dead = gs->aiState(ScriptFn(gs->findSymbolIndex("ZS_DEAD")));
  EXPECT_EQ(dead.name(), "ZS_DEAD");
  EXPECT_EQ(dead.funcLoop, gs->findSymbolIndex("ZS_DEAD_LOOP"));
  EXPECT_EQ(dead.funcEnd, gs->findSymbolIndex("ZS_DEAD_END"));
  const AiState& talk = gs->aiState(ScriptFn(gs->findSymbolIndex("ZS_TALK")));
  // ZS_TALK has neither of the two additional functions. Both stay at size_t(-1), and the state
  // itself is still usable.
  EXPECT_EQ(talk.funcLoop, size_t(-1));
  EXPECT_EQ(talk.funcEnd, size_t(-1));
  // Cached: the same record, whatever is added to the cache meanwhile.
  for (size_t i = 0; i < 200; ++i) (void)gs->aiState(ScriptFn(gs->symbolsCount() + i));
  EXPECT_EQ(&gs->aiState(ScriptFn(gs->findSymbolIndex("ZS_DEAD"))), &dead);
  // A lacking function: an empty state cached under the index asked for.
  const AiState& none = gs->aiState(ScriptFn(size_t(-1)));
  EXPECT_EQ(none.name(), "");
  EXPECT_EQ(none.funcIni, size_t(-1));
  EXPECT_EQ(none.funcLoop, size_t(-1));

  World world("TEST.ZEN");
  Npc npc(world, size_t(-1), "");
  struct Case {
    const char* state;  // null: none
    bool dead, unconscious, talk, attack;
  } cases[] = {
      {nullptr, false, false, false, false},  {"ZS_DEAD", true, false, false, false},
      {"ZS_TALK", false, false, true, false}, {"ZS_ATTACK", false, false, false, true},
      {"ZS_MM_ATTACK_LOOP", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state != nullptr ? c.state : "none");
    // An invalid function stands for a character without a state. That case matters because the
    // script also lacks some of the states tested for, and one missing function must not match the
    // other.
    npc.aiState.funcIni = c.state != nullptr ? ScriptFn(gs->findSymbolIndex(c.state)) : ScriptFn();
    EXPECT_EQ(gs->isDead(npc), c.dead);
    // The script lacks ZS_UNCONSCIOUS and ZS_MM_ATTACK: no state is either.
    EXPECT_EQ(gs->isUnconscious(npc), c.unconscious);
    EXPECT_EQ(gs->isTalk(npc), c.talk);
    // ZS_MM_ATTACK_LOOP does not count as an attack: the function must be the state's start, and a
    // name that contains ATTACK is not enough.
    EXPECT_EQ(gs->isAttack(npc), c.attack);
  }
}

// Shares one script whose functions note which characters they were called with. A test creates
// characters with npc(), whose ids 1 to 4 match the instances NPC_1 to NPC_4, lets the binding
// call a function and reads the ids back with seen(). A 0 there means that nothing was called,
// since no character has that id.
class GameScriptCalls : public GameScriptTest {
 protected:
  void SetUp() override {
    GameScriptTest::SetUp();
    skarda_kit::ScriptBuilder s = game_kit::gameScript();
    s.int_var("SEEN_SELF");
    s.int_var("SEEN_OTHER");
    // Each function records the ids of SELF and OTHER it ran with.
    const auto record = [&s](const std::string& label) -> skarda_kit::ScriptAssembler& {
      // Gives the assembler back so that each function can add its own ending. Every use has to
      // finish with RSR, or the code would run on into the next function.
      return s.code()
          .label(label)
          .gmovi("SELF")
          .pushv("C_NPC.ID")
          .pushv("SEEN_SELF")
          .op(Op::MOVI)
          .gmovi("OTHER")
          .pushv("C_NPC.ID")
          .pushv("SEEN_OTHER")
          .op(Op::MOVI);
    };
    s.function("ZS_INT", Type::INT);
    record("ZS_INT").pushi(5).op(Op::RSR);
    s.function("ZS_VOID");
    record("ZS_VOID").op(Op::RSR);
    s.function("ZS_TALK", Type::INT);
    record("ZS_TALK").pushi(9).op(Op::RSR);
    s.function("ZS_REDIRECT");
    // Assigns VICTIM to OTHER while the state is running, after the ids have been noted.
    record("ZS_REDIRECT").pushv("VICTIM").pushv("OTHER").op(Op::MOVVI).op(Op::RSR);
    s.function("SPELL_PROCESSMANA", Type::INT, {{"MANA", Type::INT}});
    // The argument lies on the stack at the start. The first move stores it in the parameter, and
    // the second push returns it, so the result equals the mana passed in.
    record("SPELL_PROCESSMANA").pushv("SPELL_PROCESSMANA.MANA").op(Op::MOVI).pushv("SPELL_PROCESSMANA.MANA").op(Op::RSR);
    // Declared wrongly: the call's argument check fails.
    s.function("G_PICKLOCK", Type::VOID, {{"A", Type::INT}});
    record("G_PICKLOCK").pushv("G_PICKLOCK.A").op(Op::MOVI).op(Op::RSR);
    s.function("COND_OK", Type::INT);
    // Returns 0 because an absent condition counts as 1; the two can then be told apart.
    record("COND_OK").pushi(0).op(Op::RSR);
    // The characters' instances: a record reaches the script only once attached to one.
    game_kit::addCharacters(s, 4);
    s.instance("ITEM_1", "C_ITEM", "ITEM_1");
    s.code().label("ITEM_1").op(Op::RSR);
    gs = bind(s);
  }

  std::unique_ptr<Npc> npc(int32_t id, NpcProcessPolicy policy = NpcProcessPolicy::AiNormal) {
    auto n         = std::make_unique<Npc>(world, size_t(-1), "", policy);
    n->hnpc        = std::make_shared<skarda::INpc>();
    gs->initializeInstanceNpc(n->hnpc, gs->findSymbolIndex("NPC_" + std::to_string(id)));
    // Set after the initialiser has run, so that it cannot be overwritten and the recorded ids are
    // the ones given here.
    n->hnpc->id    = id;
    // Leads from the script's record back to the character. Without it the record still exists for
    // the script, but findNpc() has nothing to return, as RecordsToCharacters shows for NPC_2.
    n->hnpc->user_ptr = n.get();
    return n;
  }
  int seen(const char* name) { return gs->findSymbol(name)->get_int(0); }

  // Declared before gs, so the binding is destroyed first and the world after it. The characters
  // are local to the tests and gone before both.
  World world{"TEST.ZEN"};
  std::unique_ptr<GameScript> gs;
};

// invokeState() sets SELF, OTHER and VICTIM, runs the function and puts the earlier records back.
// The talk state runs only when the other one is the player; otherwise it is refused with a log
// line and gives 0.
TEST_F(GameScriptCalls, StatesBindAndRestoreTheGlobals) {
  // a is the one character with the AiFar policy, so a policy left over from a call would differ
  // from the AiNormal expected after it.
  auto a = npc(1, NpcProcessPolicy::AiFar), b = npc(2), v = npc(3), hero = npc(4, NpcProcessPolicy::Player);
  auto& vm        = gs->getVm();
  auto keepSelf   = std::make_shared<skarda::INpc>();
  auto keepOther  = std::make_shared<skarda::INpc>();
  // Two records that belong to no character of the test. If the globals were cleared or left at
  // the last call's characters, the comparison below would fail.
  vm.global_self()->set_instance(keepSelf);
  vm.global_other()->set_instance(keepOther);
  const auto fn = [&](const char* name) { return ScriptFn(gs->findSymbolIndex(name)); };

  struct Case {
    const char* what;
    Npc *self, *other;
    const char* fn;
    int expected, seenSelf, seenOther;
    bool called;
  } cases[] = {
      {"an int state gives its int", a.get(), b.get(), "ZS_INT", 5, 1, 2, true},
      {"a void state gives 0", b.get(), a.get(), "ZS_VOID", 0, 2, 1, true},
      {"talk with the player", a.get(), hero.get(), "ZS_TALK", 9, 1, 4, true},
      {"talk with another is refused", a.get(), b.get(), "ZS_TALK", 0, 0, 0, false},
      {"talk without anyone is refused", a.get(), nullptr, "ZS_TALK", 0, 0, 0, false},
      {"none", a.get(), b.get(), nullptr, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, so that ids from the case before cannot pass for a call that was
    // refused.
    gs->findSymbol("SEEN_SELF")->set_int(0);
    gs->findSymbol("SEEN_OTHER")->set_int(0);
    game_kit::LogCapture log;
    EXPECT_EQ(gs->invokeState(c.self, c.other, v.get(), c.fn != nullptr ? fn(c.fn) : ScriptFn()), c.expected);
    EXPECT_EQ(seen("SEEN_SELF"), c.seenSelf);
    EXPECT_EQ(seen("SEEN_OTHER"), c.seenOther);
    if (!c.called && c.fn != nullptr) {
      EXPECT_TRUE(logged(log, "unxepected perc acton"));
    }
    EXPECT_EQ(vm.global_self()->get_instance(), keepSelf);
    EXPECT_EQ(vm.global_other()->get_instance(), keepOther);
    // VICTIM was empty before the call although v was passed in, so it has to be empty again.
    EXPECT_EQ(vm.global_victim()->get_instance(), nullptr);
    EXPECT_EQ(gs->processPolicy(), NpcProcessPolicy::AiNormal);
  }

  // The script rebinding OTHER redirects whom the state is about.
  gs->invokeState(a.get(), b.get(), v.get(), fn("ZS_REDIRECT"));
  // The call started with b as OTHER, and the script replaced it by VICTIM, which is v. The
  // binding has to read OTHER after the function and before it restores the global, or this change
  // would be lost.
  EXPECT_EQ(a->other(), v.get());
  EXPECT_EQ(vm.global_other()->get_instance(), keepOther);
}

// A character can be found by symbol index, by symbol or by record, and all ways end at the back
// pointer in the record. An index of the wrong kind or out of range gives null and raises no
// script error.
TEST_F(GameScriptCalls, RecordsToCharacters) {
  auto a   = npc(1);
  auto& vm = gs->getVm();
  const size_t npc1 = gs->findSymbolIndex("NPC_1"), npc2 = gs->findSymbolIndex("NPC_2");
  // NPC_2 holds a record without a character, ITEM an item, OTHER nothing.
  vm.allocate_instance(std::make_shared<skarda::INpc>(), gs->findSymbol(npc2));
  auto item = std::make_shared<skarda::IItem>();
  vm.global_item()->set_instance(item);

  EXPECT_EQ(gs->findNpcById(npc1), a.get());
  EXPECT_EQ(gs->findNpc(gs->findSymbol(npc1)), a.get());
  EXPECT_EQ(gs->findNpc(a->hnpc), a.get());
  EXPECT_EQ(gs->findNpcById(a->hnpc), a.get());
  // One index for each way to miss: a record without a character, an item, an empty symbol, an int
  // variable, the first index past the end and all ones.
  for (size_t index : {npc2, size_t(vm.global_item()->index()), size_t(vm.global_other()->index()),
                       gs->findSymbolIndex("SEEN_SELF"), gs->symbolsCount(), size_t(-1)})
    EXPECT_EQ(gs->findNpcById(index), nullptr) << index;
  EXPECT_EQ(gs->findNpc(static_cast<skarda::INpc*>(nullptr)), nullptr);
  EXPECT_EQ(gs->findNpcById(std::shared_ptr<skarda::DaedalusInstance>()), nullptr);
  // Another record: the character of the symbol it was made for.
  auto byIndex = std::make_shared<skarda::IItem>();
  // An item record cannot be a character itself, so the lookup goes on to the symbol with its
  // index. That is ITEM, which holds no character either.
  vm.allocate_instance(byIndex, vm.global_item());
  EXPECT_EQ(gs->findNpcById(byIndex), nullptr);
}

// The counterpart for items. Beside the plain misses it covers a record of the wrong kind under a
// valid index, which must not be read as an item.
TEST_F(GameScriptCalls, RecordsToItems) {
  auto a   = npc(1);
  auto& vm = gs->getVm();
  const size_t item1 = gs->findSymbolIndex("ITEM_1"), npc2 = gs->findSymbolIndex("NPC_2");
  // The item is created from ITEM_1 in the character's inventory and stays there; the test only
  // borrows the pointer.
  Item* it = a->addItem(item1, 1);
  ASSERT_NE(it, nullptr);
  ASSERT_NE(it->handlePtr(), nullptr);
  // Puts the item's record on its instance symbol. The lookup by index goes through what the
  // symbol holds, so the first case depends on this call.
  gs->makeCurrent(it);
  // NPC_2 holds a character's record, ITEM an item record without an item, OTHER nothing.
  vm.allocate_instance(std::make_shared<skarda::INpc>(), gs->findSymbol(npc2));
  vm.global_item()->set_instance(std::make_shared<skarda::IItem>());
  struct Case {
    const char* what;
    size_t index;
    Item* expected;
  } cases[] = {
      {"the item's instance", item1, it},
      {"an item record without an item", size_t(vm.global_item()->index()), nullptr},
      {"a character's record", npc2, nullptr},
      {"a symbol holding nothing", size_t(vm.global_other()->index()), nullptr},
      {"no instance symbol", gs->findSymbolIndex("SEEN_SELF"), nullptr},
      {"past the last symbol", gs->symbolsCount(), nullptr},
      {"all ones", size_t(-1), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(gs->findItemById(c.index), c.expected);
  }
  EXPECT_EQ(GameScript::findItem(it->handlePtr().get()), it);
  EXPECT_EQ(GameScript::findItem(static_cast<skarda::IItem*>(nullptr)), nullptr);
  EXPECT_EQ(gs->findItemById(std::static_pointer_cast<skarda::DaedalusInstance>(it->handlePtr())), it);
  EXPECT_EQ(gs->findItemById(std::shared_ptr<skarda::DaedalusInstance>()), nullptr);
  // Another kind of record: the item of the symbol it was made for, and there is none.
  auto other = std::make_shared<skarda::INpc>();
  vm.allocate_instance(other, gs->findSymbol(npc2));
  EXPECT_EQ(gs->findItemById(other), nullptr);
}

// Goes through the calls with fixed function names. An absent function has a fallback of its own:
// the release of mana gives 3, a condition 1, and the others do nothing.
TEST_F(GameScriptCalls, TheFamilyAndItsFallbacks) {
  auto a = npc(1), b = npc(2), hero = npc(4, NpcProcessPolicy::Player);
  auto& vm = gs->getVm();
  // SPELL_PROCESSMANA returns its argument, so 30 shows that the mana reached the script and the
  // result came back.
  EXPECT_EQ(gs->invokeMana(*a, b.get(), 30), 30);
  EXPECT_EQ(seen("SEEN_SELF"), 1);
  EXPECT_EQ(seen("SEEN_OTHER"), 2);
  EXPECT_EQ(gs->invokeManaRelease(*a, b.get(), 30), 3);  // absent: SPL_SENDSTOP
  EXPECT_EQ(gs->invokeCond(*hero, "COND_OK"), 0);
  EXPECT_EQ(seen("SEEN_SELF"), 4);

  std::vector<std::string> printed;
  struct Sink {
    std::vector<std::string>* out;
    void print(std::string_view t) { out->emplace_back(t); }
  } sink{&printed};
  Morrak::inst()->onPrint.bind(&sink, &Sink::print);
  // An absent condition counts as fulfilled, and the player is told through onPrint.
  EXPECT_EQ(gs->invokeCond(*a, "COND_ABSENT"), 1);
  // sink is local while the signal belongs to the game, so it has to be unbound before the test
  // ends.
  Morrak::inst()->onPrint.ubind(&sink, &Sink::print);
  EXPECT_EQ(printed, std::vector<std::string>{"MOBSI::conditionFunc is not invalid"});

  // A wrongly declared function: the call's error reaches the caller, the globals are back.
  EXPECT_THROW(gs->invokePickLock(*a, 1, 0), skarda::DaedalusVmException);
  // Checked after an exception: the globals are restored on the way out of a failed call too, not
  // only after a normal return.
  EXPECT_EQ(vm.global_self()->get_instance(), nullptr);
  {
    game_kit::LogCapture log;
    // Calls the same wrongly declared function, but here the error stops inside the binding and
    // becomes a log line.
    gs->useInteractive(a->hnpc, "G_PICKLOCK");
    EXPECT_TRUE(logged(log, "unable to use interactive [G_PICKLOCK]"));
    EXPECT_EQ(vm.global_self()->get_instance(), nullptr);
  }
  // Absent functions call nothing.
  gs->findSymbol("SEEN_SELF")->set_int(0);
  gs->invokeItem(a.get(), ScriptFn());
  // Index 0 is treated as no function, just like the invalid one, so neither may reach the script.
  gs->invokeItem(a.get(), ScriptFn(0));
  gs->invokeRefreshAtInsert(*a);
  gs->printCannotBuyError(*a);
  gs->printCannotUseError(*a, 1, 2);
  gs->printCannotCastError(*a, 1, 2);
  EXPECT_EQ(seen("SEEN_SELF"), 0);
  // Shows that invokeItem() does call a function that exists, so the 0 above means that nothing
  // was called.
  gs->invokeItem(b.get(), ScriptFn(gs->findSymbolIndex("ZS_VOID")));
  EXPECT_EQ(seen("SEEN_SELF"), 2);
}

using game_kit::ExternalDecl;

TEST_F(GameScriptTest, TheScriptsRandomNumbers) {
  skarda_kit::ScriptBuilder s = game_kit::gameScript();
  game_kit::declareCalledExternal(s, {"HLP_RANDOM", Type::INT, {{"MAX", Type::INT}}});
  auto gs  = bind(s);
  auto& vm = gs->getVm();
  // Calls the external as a script would and takes the result off the stack, so that draws do not
  // pile up.
  const auto draw = [&](int max) {
    invoke(vm, "HLP_RANDOM", max);
    return vm.pop_int();
  };
  // The same 12 and 2 as GameScript::rand() gives from a new binding; the third output,
  // 3890346734, leaves 34.
  EXPECT_EQ(draw(100), 12);
  EXPECT_EQ(draw(100), 2);
  EXPECT_EQ(draw(100), 34);
  // 0 and below: 0, and the generator still advances.
  EXPECT_EQ(draw(0), 0);
  EXPECT_EQ(draw(-5), 0);
  std::mt19937 ref(5489);
  for (int i = 0; i < 5; ++i) (void)ref();
  // The script's five draws, those for 0 and -5 included, advanced the generator that rand() uses.
  // Both share one sequence, so a script's draws shift what the engine gets next.
  EXPECT_EQ(gs->rand(1000), ref() % 1000);
}

// Stubs log that they are not implemented, but only at their first call in a run of the program;
// plain externals log nothing. Both must take their arguments and give their fixed result.
TEST_F(GameScriptTest, StubsAndPlainExternals) {
  const std::vector<ExternalDecl> decls = {
      {"WLD_ISRAINING", Type::INT, {}},
      {"MDL_APPLYRANDOMANI", Type::VOID, {{"NPC", Type::INSTANCE}, {"S1", Type::STRING}, {"S0", Type::STRING}}},
      {"MDL_APPLYRANDOMANIFREQ", Type::VOID, {{"NPC", Type::INSTANCE}, {"S1", Type::STRING}, {"F0", Type::FLOAT}}},
      {"MDL_APPLYRANDOMFACEANI",
       Type::VOID,
       {{"NPC", Type::INSTANCE},
        {"NAME", Type::STRING},
        {"A", Type::FLOAT},
        {"B", Type::FLOAT},
        {"C", Type::FLOAT},
        {"D", Type::FLOAT},
        {"E", Type::FLOAT}}},
      {"NPC_PERCEIVEALL", Type::VOID, {{"NPC", Type::INSTANCE}}},
      {"NPC_ISDETECTEDMOBOWNEDBYGUILD", Type::INT, {{"NPC", Type::INSTANCE}, {"GUILD", Type::INT}}},
      {"GAME_INITGERMAN", Type::INT, {}},
      {"GAME_INITENGLISH", Type::INT, {}},
  };
  struct Case {
    const char* name;
    int result;  // -1: pushes nothing
    bool stub;
  } cases[] = {
      {"WLD_ISRAINING", 0, true},          {"MDL_APPLYRANDOMANI", -1, true},
      {"MDL_APPLYRANDOMANIFREQ", -1, true}, {"MDL_APPLYRANDOMFACEANI", -1, true},
      {"NPC_PERCEIVEALL", -1, false},       {"NPC_ISDETECTEDMOBOWNEDBYGUILD", 0, true},
      {"GAME_INITGERMAN", 1, false},        {"GAME_INITENGLISH", 1, false},
  };
  const auto callAll = [&](GameScript& gs) {
    auto& vm = gs.getVm();
    // Calls each external once with made-up arguments, pushed in the order of the declaration. Int
    // results are left on the stack; they are checked further down on a new binding.
    for (const ExternalDecl& d : decls) {
      // Instances not passed: the body sees an empty pointer.
      for (const auto& p : d.params) {
        if (p.second == Type::INSTANCE) vm.push_instance(nullptr);
        if (p.second == Type::STRING) vm.push_string("x");
        if (p.second == Type::FLOAT) vm.push_float(1.f);
        if (p.second == Type::INT) vm.push_int(3);
      }
      call(vm, d.name);
    }
  };

  skarda_kit::ScriptBuilder s = game_kit::gameScript();
  for (const ExternalDecl& d : decls) game_kit::declareCalledExternal(s, d);
  game_kit::LogCapture log;
  // Two bindings with two rounds each make four calls of every external, against the one log line
  // expected. The count also relies on no earlier test in the same process having called these
  // stubs.
  for (int session = 0; session < 2; ++session) {
    auto gs = bind(s);
    callAll(*gs);
    callAll(*gs);
  }
  for (const Case& c : cases) {
    std::string lower = c.name;
    // The log has the names in lower case. The cast is needed because tolower is undefined for
    // negative values other than EOF.
    for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    size_t lines = 0;
    for (const auto& l : log.lines())
      if (l.text.find("not implemented call [" + lower + "]") != std::string::npos) {
        ++lines;
        EXPECT_EQ(l.mode, Vantor::Log::Error) << c.name;
      }
    // Once per run of the program, across both sessions.
    EXPECT_EQ(lines, c.stub ? 1u : 0u) << c.name;
  }

  auto gs  = bind(s);
  auto& vm = gs->getVm();
  for (const Case& c : cases) {
    if (c.result < 0) continue;
    for (const ExternalDecl& d : decls)
      if (d.name == c.name) {
        // The externals that return an int take only instances and ints here, so no other kind has
        // to be pushed.
        for (const auto& p : d.params) {
          if (p.second == Type::INSTANCE) vm.push_instance(nullptr);
          if (p.second == Type::INT) vm.push_int(3);
        }
      }
    call(vm, c.name);
    EXPECT_EQ(vm.pop_int(), c.result) << c.name;
  }
}

// Both mismatches are found while the externals are bound, so a bad declaration shows at once and
// not at the first call from a script.
TEST_F(GameScriptTest, BadExternalDeclarationsLeaveTheConstructor) {
  {
    // The script declares it as a function of its own.
    skarda_kit::ScriptBuilder s = game_kit::gameScript();
    // Has the right name and result type but carries code of its own, so the engine must not take
    // it over.
    s.function("WLD_ISRAINING", Type::INT);
    s.code().label("WLD_ISRAINING").pushi(0).op(Op::RSR);
    try {
      bind(s);
      ADD_FAILURE() << "bound a script function as an external";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find("symbol is not external"), std::string::npos) << e.what();
    }
  }
  {
    skarda_kit::ScriptBuilder s = game_kit::gameScript();
    // The engine's function gives an int, as StubsAndPlainExternals shows, while the script
    // declares a string.
    s.external("GAME_INITGERMAN", Type::STRING);
    EXPECT_THROW(bind(s), skarda::Error);
  }
}

// The named array is written over the guild table in place, and an unknown name leaves the table
// alone.
TEST_F(GameScriptTest, TheScriptExchangesTheGuildTable) {
  skarda_kit::ScriptBuilder s = game_kit::gameScript();
  s.int_const("GIL_MAX", {2});
  s.int_const("TAB_ANZAHL", {4});
  s.int_const("GIL_ATTITUDES", {0, 1, 2, 3});
  s.int_const("OTHER_TABLE", {3, 3, 3});  // one short of the side
  s.string_const("OTHER_NAME", {"OTHER_TABLE"});
  game_kit::declareCalledExternal(s, {"WLD_EXCHANGEGUILDATTITUDES", Type::VOID, {{"NAME", Type::STRING}}});
  auto gs = bind(s);
  EXPECT_EQ(gs->guildAttitudes(), (std::vector<int32_t>{0, 1, 2, 3}));
  invoke(gs->getVm(), "WLD_EXCHANGEGUILDATTITUDES", "OTHER_TABLE");
  // The array has 3 entries for the 4 places of a 2 by 2 table. The last place keeps its old 3;
  // had it been cleared first, the table would end in 0.
  EXPECT_EQ(gs->guildAttitudes(), (std::vector<int32_t>{3, 3, 3, 3}));
  invoke(gs->getVm(), "WLD_EXCHANGEGUILDATTITUDES", "NO_TABLE");
  EXPECT_EQ(gs->guildAttitudes(), (std::vector<int32_t>{3, 3, 3, 3}));
}

// Every external in the list is called once with an empty instance for each character or item, so
// each body has to cope with a null pointer and give a neutral result.
TEST_F(GameScriptTest, NeutralHelperAndWorldExternals) {
  const auto I = Type::INT, S = Type::STRING, N = Type::INSTANCE, V = Type::VOID, F = Type::FLOAT;
  // The signatures the game's scripts declare; each body does nothing and finds nothing yet.
  const std::vector<ExternalDecl> decls = {
      {"HLP_ISVALIDNPC", I, {{"NPC", N}}},
      {"HLP_ISVALIDITEM", I, {{"ITEM", N}}},
      {"HLP_ISITEM", I, {{"ITEM", N}, {"INST", I}}},
      {"HLP_GETNPC", N, {{"INST", I}}},
      {"HLP_GETINSTANCEID", I, {{"INST", N}}},
      {"WLD_INSERTNPC", V, {{"INST", I}, {"POINT", S}}},
      {"WLD_REMOVENPC", V, {{"INST", I}}},
      {"WLD_INSERTITEM", V, {{"INST", I}, {"POINT", S}}},
      {"WLD_SETTIME", V, {{"H", I}, {"M", I}}},
      {"WLD_GETDAY", I, {}},
      {"WLD_PLAYEFFECT",
       V,
       {{"NAME", S}, {"SRC", N}, {"DST", N}, {"LEVEL", I}, {"DAMAGE", I}, {"DTYPE", I}, {"PROJ", I}}},
      {"WLD_STOPEFFECT", V, {{"NAME", S}}},
      {"WLD_GETPLAYERPORTALGUILD", I, {}},
      {"WLD_GETFORMERPLAYERPORTALGUILD", I, {}},
      {"WLD_SETGUILDATTITUDE", V, {{"G1", I}, {"ATT", I}, {"G2", I}}},
      {"WLD_GETGUILDATTITUDE", I, {{"G1", I}, {"G2", I}}},
      {"WLD_ISTIME", I, {{"H1", I}, {"M1", I}, {"H2", I}, {"M2", I}}},
      {"WLD_ISFPAVAILABLE", I, {{"NPC", N}, {"POINT", S}}},
      {"WLD_ISNEXTFPAVAILABLE", I, {{"NPC", N}, {"POINT", S}}},
      {"WLD_ISMOBAVAILABLE", I, {{"NPC", N}, {"SCHEME", S}}},
      {"WLD_SETMOBROUTINE", V, {{"HOUR", I}, {"MINUTE", I}, {"NAME", S}, {"STATE", I}}},
      {"WLD_GETMOBSTATE", I, {{"NPC", N}, {"SCHEME", S}}},
      {"WLD_ASSIGNROOMTOGUILD", V, {{"ROOM", S}, {"GUILD", I}}},
      {"WLD_DETECTNPC", I, {{"NPC", N}, {"INSTANCE", I}, {"STATE", I}, {"GUILD", I}}},
      {"WLD_DETECTNPCEX", I, {{"NPC", N}, {"INSTANCE", I}, {"STATE", I}, {"GUILD", I}, {"PLAYER", I}}},
      {"WLD_DETECTITEM", I, {{"NPC", N}, {"FLAGS", I}}},
      {"WLD_SPAWNNPCRANGE", V, {{"NPC", N}, {"INSTANCE", I}, {"COUNT", I}, {"LIFETIME", F}}},
      {"WLD_SENDTRIGGER", V, {{"NAME", S}}},
      {"WLD_SENDUNTRIGGER", V, {{"NAME", S}}},
      {"MDL_SETVISUAL", V, {{"NPC", N}, {"VISUAL", S}}},
      {"MDL_SETVISUALBODY", V, {{"NPC", N}, {"BODY", S}, {"BODYTEX", I}, {"SKIN", I}, {"HEAD", S}, {"HEADTEX", I}, {"TEETHTEX", I}, {"ARMOR", I}}},
      {"MDL_SETMODELFATNESS", V, {{"NPC", N}, {"FAT", F}}},
      {"MDL_APPLYOVERLAYMDS", V, {{"NPC", N}, {"OVERLAY", S}}},
      {"MDL_APPLYOVERLAYMDSTIMED", V, {{"NPC", N}, {"OVERLAY", S}, {"TICKS", I}}},
      {"MDL_REMOVEOVERLAYMDS", V, {{"NPC", N}, {"OVERLAY", S}}},
      {"MDL_SETMODELSCALE", V, {{"NPC", N}, {"X", F}, {"Y", F}, {"Z", F}}},
      {"MDL_STARTFACEANI", V, {{"NPC", N}, {"ANI", S}, {"INTENSITY", F}, {"TIME", F}}},
      {"NPC_SETTOFIGHTMODE", V, {{"P0", N}, {"P1", I}}},
      {"NPC_SETTOFISTMODE", V, {{"P0", N}}},
      {"NPC_ISINSTATE", I, {{"P0", N}, {"P1", I}}},
      {"NPC_ISINROUTINE", I, {{"P0", N}, {"P1", I}}},
      {"NPC_WASINSTATE", I, {{"P0", N}, {"P1", I}}},
      {"NPC_GETDISTTOWP", I, {{"P0", N}, {"P1", S}}},
      {"NPC_EXCHANGEROUTINE", V, {{"P0", N}, {"P1", S}}},
      {"NPC_ISDEAD", I, {{"P0", N}}},
      {"NPC_KNOWSINFO", I, {{"P0", N}, {"P1", I}}},
      {"NPC_SETTALENTSKILL", V, {{"P0", N}, {"P1", I}, {"P2", I}}},
      {"NPC_GETTALENTSKILL", I, {{"P0", N}, {"P1", I}}},
      {"NPC_SETTALENTVALUE", V, {{"P0", N}, {"P1", I}, {"P2", I}}},
      {"NPC_GETTALENTVALUE", I, {{"P0", N}, {"P1", I}}},
      {"NPC_SETREFUSETALK", V, {{"P0", N}, {"P1", I}}},
      {"NPC_REFUSETALK", I, {{"P0", N}}},
      {"NPC_HASITEMS", I, {{"P0", N}, {"P1", I}}},
      {"NPC_HASSPELL", I, {{"P0", N}, {"P1", I}}},
      {"NPC_GETINVITEM", I, {{"P0", N}, {"P1", I}}},
      {"NPC_GETINVITEMBYSLOT", I, {{"P0", N}, {"P1", I}, {"P2", I}}},
      {"NPC_REMOVEINVITEM", I, {{"P0", N}, {"P1", I}}},
      {"NPC_REMOVEINVITEMS", I, {{"P0", N}, {"P1", I}, {"P2", I}}},
      {"NPC_GETBODYSTATE", I, {{"P0", N}}},
      {"NPC_GETLOOKATTARGET", N, {{"P0", N}}},
      {"NPC_GETDISTTONPC", I, {{"P0", N}, {"P1", N}}},
      {"NPC_HASEQUIPPEDARMOR", I, {{"P0", N}}},
      {"NPC_SETPERCTIME", V, {{"P0", N}, {"P1", F}}},
      {"NPC_PERCENABLE", V, {{"P0", N}, {"P1", I}, {"P2", I}}},
      {"NPC_PERCDISABLE", V, {{"P0", N}, {"P1", I}}},
      {"NPC_GETNEARESTWP", S, {{"P0", N}}},
      {"NPC_GETNEXTWP", S, {{"P0", N}}},
      {"NPC_CLEARAIQUEUE", V, {{"P0", N}}},
      {"NPC_ISPLAYER", I, {{"P0", N}}},
      {"NPC_GETSTATETIME", I, {{"P0", N}}},
      {"NPC_SETSTATETIME", V, {{"P0", N}, {"P1", I}}},
      {"NPC_CHANGEATTRIBUTE", V, {{"P0", N}, {"P1", I}, {"P2", I}}},
      {"NPC_ISONFP", I, {{"P0", N}, {"P1", S}}},
      {"NPC_GETHEIGHTTONPC", I, {{"P0", N}, {"P1", N}}},
      {"NPC_GETEQUIPPEDMELEEWEAPON", N, {{"P0", N}}},
      {"NPC_GETEQUIPPEDRANGEDWEAPON", N, {{"P0", N}}},
      {"NPC_GETEQUIPPEDARMOR", N, {{"P0", N}}},
      {"NPC_CANSEENPC", I, {{"P0", N}, {"P1", N}}},
      {"NPC_CANSEENPCFREELOS", I, {{"P0", N}, {"P1", N}}},
      {"NPC_CANSEEITEM", I, {{"P0", N}, {"P1", N}}},
      {"NPC_HASEQUIPPEDWEAPON", I, {{"P0", N}}},
      {"NPC_HASEQUIPPEDMELEEWEAPON", I, {{"P0", N}}},
      {"NPC_HASEQUIPPEDRANGEDWEAPON", I, {{"P0", N}}},
      {"NPC_GETACTIVESPELL", I, {{"P0", N}}},
      {"NPC_GETACTIVESPELLISSCROLL", I, {{"P0", N}}},
      {"NPC_GETACTIVESPELLCAT", I, {{"P0", N}}},
      {"NPC_SETACTIVESPELLINFO", I, {{"P0", N}, {"P1", I}}},
      {"NPC_GETACTIVESPELLLEVEL", I, {{"P0", N}}},
      {"NPC_ISINFIGHTMODE", I, {{"P0", N}, {"P1", I}}},
      {"NPC_SETTARGET", V, {{"P0", N}, {"P1", N}}},
      {"NPC_GETTARGET", I, {{"P0", N}}},
      {"NPC_GETNEXTTARGET", I, {{"P0", N}}},
      {"NPC_SENDPASSIVEPERC", V, {{"P0", N}, {"P1", I}, {"P2", N}, {"P3", N}}},
      {"NPC_SENDSINGLEPERC", V, {{"P0", N}, {"P1", N}, {"P2", I}}},
      {"NPC_CHECKINFO", I, {{"P0", N}, {"P1", I}}},
      {"NPC_GETPORTALGUILD", I, {{"P0", N}}},
      {"NPC_ISINPLAYERSROOM", I, {{"P0", N}}},
      {"NPC_GETREADIEDWEAPON", N, {{"P0", N}}},
      {"NPC_HASREADIEDWEAPON", I, {{"P0", N}}},
      {"NPC_HASREADIEDMELEEWEAPON", I, {{"P0", N}}},
      {"NPC_HASREADIEDRANGEDWEAPON", I, {{"P0", N}}},
      {"NPC_HASRANGEDWEAPONWITHAMMO", I, {{"P0", N}}},
      {"NPC_ISDRAWINGSPELL", I, {{"P0", N}}},
      {"NPC_ISDRAWINGWEAPON", I, {{"P0", N}}},
      {"NPC_STOPANI", V, {{"P0", N}, {"P1", S}}},
      {"NPC_SETTRUEGUILD", I, {{"P0", N}, {"P1", I}}},
      {"NPC_GETTRUEGUILD", I, {{"P0", N}}},
      {"NPC_CLEARINVENTORY", V, {{"P0", N}}},
      {"NPC_GETATTITUDE", I, {{"P0", N}, {"P1", N}}},
      {"NPC_GETPERMATTITUDE", I, {{"P0", N}, {"P1", N}}},
      {"NPC_SETATTITUDE", V, {{"P0", N}, {"P1", I}}},
      {"NPC_SETTEMPATTITUDE", V, {{"P0", N}, {"P1", I}}},
      {"NPC_HASBODYFLAG", I, {{"P0", N}, {"P1", I}}},
      {"NPC_GETLASTHITSPELLID", I, {{"P0", N}}},
      {"NPC_GETLASTHITSPELLCAT", I, {{"P0", N}}},
      {"NPC_PLAYANI", V, {{"P0", N}, {"P1", S}}},
      {"NPC_ISDETECTEDMOBOWNEDBYNPC", I, {{"P0", N}, {"P1", N}}},
      {"NPC_GETDETECTEDMOB", S, {{"P0", N}}},
      {"NPC_OWNEDBYNPC", I, {{"P0", N}, {"P1", N}}},
      {"NPC_CANSEESOURCE", I, {{"P0", N}}},
      {"NPC_ISINCUTSCENE", I, {{"P0", N}}},
      {"NPC_GETDISTTOITEM", I, {{"P0", N}, {"P1", N}}},
      {"NPC_GETHEIGHTTOITEM", I, {{"P0", N}, {"P1", N}}},
      {"NPC_GETDISTTOPLAYER", I, {{"P0", N}}},
      {"AI_OUTPUT", V, {{"P0", N}, {"P1", N}, {"P2", S}}},
      {"AI_STOPPROCESSINFOS", V, {{"P0", N}}},
      {"AI_PROCESSINFOS", V, {{"P0", N}}},
      {"AI_STANDUP", V, {{"P0", N}}},
      {"AI_STANDUPQUICK", V, {{"P0", N}}},
      {"AI_CONTINUEROUTINE", V, {{"P0", N}}},
      {"AI_STOPLOOKAT", V, {{"P0", N}}},
      {"AI_LOOKAT", V, {{"P0", N}, {"P1", S}}},
      {"AI_LOOKATNPC", V, {{"P0", N}, {"P1", N}}},
      {"AI_REMOVEWEAPON", V, {{"P0", N}}},
      {"AI_UNREADYSPELL", V, {{"P0", N}}},
      {"AI_TURNAWAY", V, {{"P0", N}, {"P1", N}}},
      {"AI_TURNTONPC", V, {{"P0", N}, {"P1", N}}},
      {"AI_WHIRLAROUND", V, {{"P0", N}, {"P1", N}}},
      {"AI_OUTPUTSVM", V, {{"P0", N}, {"P1", N}, {"P2", S}}},
      {"AI_OUTPUTSVM_OVERLAY", V, {{"P0", N}, {"P1", N}, {"P2", S}}},
      {"AI_STARTSTATE", V, {{"P0", N}, {"P1", I}, {"P2", I}, {"P3", S}}},
      {"AI_PLAYANI", V, {{"P0", N}, {"P1", S}}},
      {"AI_SETWALKMODE", V, {{"P0", N}, {"P1", I}}},
      {"AI_WAIT", V, {{"P0", N}, {"P1", F}}},
      {"AI_WAITMS", V, {{"P0", N}, {"P1", I}}},
      {"AI_ALIGNTOWP", V, {{"P0", N}}},
      {"AI_GOTOWP", V, {{"P0", N}, {"P1", S}}},
      {"AI_GOTOFP", V, {{"P0", N}, {"P1", S}}},
      {"AI_PLAYANIBS", V, {{"P0", N}, {"P1", S}, {"P2", I}}},
      {"AI_EQUIPARMOR", V, {{"P0", N}, {"P1", I}}},
      {"AI_EQUIPBESTARMOR", V, {{"P0", N}}},
      {"AI_EQUIPBESTMELEEWEAPON", I, {{"P0", N}}},
      {"AI_EQUIPBESTRANGEDWEAPON", I, {{"P0", N}}},
      {"AI_USEMOB", I, {{"P0", N}, {"P1", S}, {"P2", I}}},
      {"AI_TELEPORT", V, {{"P0", N}, {"P1", S}}},
      {"AI_STOPPOINTAT", V, {{"P0", N}}},
      {"AI_DRAWWEAPON", V, {{"P0", N}}},
      {"AI_READYMELEEWEAPON", V, {{"P0", N}}},
      {"AI_READYRANGEDWEAPON", V, {{"P0", N}}},
      {"AI_READYSPELL", V, {{"P0", N}, {"P1", I}, {"P2", I}}},
      {"AI_ATTACK", V, {{"P0", N}}},
      {"AI_FLEE", V, {{"P0", N}}},
      {"AI_DODGE", V, {{"P0", N}}},
      {"AI_UNEQUIPWEAPONS", V, {{"P0", N}}},
      {"AI_UNEQUIPARMOR", V, {{"P0", N}}},
      {"AI_GOTONPC", V, {{"P0", N}, {"P1", N}}},
      {"AI_GOTONEXTFP", V, {{"P0", N}, {"P1", S}}},
      {"AI_ALIGNTOFP", V, {{"P0", N}}},
      {"AI_USEITEM", V, {{"P0", N}, {"P1", I}}},
      {"AI_USEITEMTOSTATE", V, {{"P0", N}, {"P1", I}, {"P2", I}}},
      {"AI_SETNPCSTOSTATE", V, {{"P0", N}, {"P1", I}, {"P2", I}}},
      {"AI_FINISHINGMOVE", V, {{"P0", N}, {"P1", N}}},
      {"AI_TAKEITEM", V, {{"P0", N}, {"P1", N}}},
      {"AI_GOTOITEM", V, {{"P0", N}, {"P1", N}}},
      {"AI_POINTAT", V, {{"P0", N}, {"P1", S}}},
      {"AI_POINTATNPC", V, {{"P0", N}, {"P1", N}}},
      {"MOB_HASITEMS", I, {{"P0", S}, {"P1", I}}},
      {"AI_PRINTSCREEN", I, {{"P0", S}, {"P1", I}, {"P2", I}, {"P3", S}, {"P4", I}}},
      {"TA_MIN", V, {{"P0", N}, {"P1", I}, {"P2", I}, {"P3", I}, {"P4", I}, {"P5", I}, {"P6", S}}},
      {"LOG_CREATETOPIC", V, {{"P0", S}, {"P1", I}}},
      {"LOG_SETTOPICSTATUS", V, {{"P0", S}, {"P1", I}}},
      {"LOG_ADDENTRY", V, {{"P0", S}, {"P1", S}}},
      {"EQUIPITEM", V, {{"P0", N}, {"P1", I}}},
      {"CREATEINVITEM", V, {{"P0", N}, {"P1", I}}},
      {"CREATEINVITEMS", V, {{"P0", N}, {"P1", I}, {"P2", I}}},
      {"PERC_SETRANGE", V, {{"P0", I}, {"P1", I}}},
      {"INFO_ADDCHOICE", V, {{"P0", I}, {"P1", S}, {"P2", I}}},
      {"INFO_CLEARCHOICES", V, {{"P0", I}}},
      {"INFOMANAGER_HASFINISHED", I, {}},
      {"SND_PLAY", V, {{"P0", S}}},
      {"SND_PLAY3D", V, {{"P0", N}, {"P1", S}}},
      {"EXITSESSION", V, {}},
  };
  skarda_kit::ScriptBuilder s = game_kit::gameScript();
  for (const ExternalDecl& d : decls) game_kit::declareCalledExternal(s, d);
  auto gs  = bind(s);
  auto& vm = gs->getVm();
  for (const ExternalDecl& d : decls) {
    SCOPED_TRACE(d.name);
    for (const auto& p : d.params) {
      // Pushed in the order of the parameters, with the kind the declaration asks for; another
      // order would already fail when the arguments are taken off the stack.
      if (p.second == N) vm.push_instance(nullptr);
      if (p.second == S) vm.push_string("x");
      if (p.second == I) vm.push_int(3);
      if (p.second == F) vm.push_float(1.f);
    }
    call(vm, d.name);
    if (d.result == I) {
      // The int result is not the same for every name, so the expected one comes from the kit's
      // table. Popping it also leaves the stack level for the next external.
      EXPECT_EQ(vm.pop_int(), game_kit::missingFallback(d.name));
    } else if (d.result == N) {
      EXPECT_EQ(vm.pop_instance(), nullptr);
    } else if (d.result == S) {
      EXPECT_EQ(vm.pop_string(), "");
    }
  }

  // Bound, so a declaration that disagrees with the body leaves the constructor.
  for (const ExternalDecl& d : decls) {
    SCOPED_TRACE(d.name);
    // A new script for each name with just this one wrong declaration, so an error can only come
    // from it.
    skarda_kit::ScriptBuilder bad = game_kit::gameScript();
    // Declares a string result, or an int where the result is a string already, so the type
    // differs from the right one in every case. The parameters stay correct, which leaves the
    // result as the only reason to refuse it.
    bad.external(d.name, d.result == S ? I : S, d.params);
    EXPECT_THROW(bind(bad), skarda::Error);
  }
}

}  // namespace
