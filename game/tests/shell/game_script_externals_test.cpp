/*
 * Holds the externals that the game script binding registers against a table kept by the test kit:
 * names, order, parameter and result kinds, and what each body answers when it gets no character.
 * Both sides are turned into the same one-line text by rowOf() and text(), so a difference shows
 * as two readable signatures. The later tests bind real script programs, with the full set of
 * declarations, with some left out, and with one that contradicts the table.
 */
#include "gamescriptfixture.h"

#include <game_kit/externaltable.h>
#include <game_kit/gamescripts.h>
#include <skarda/vm.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using game_kit::GameExternal;
using game_kit::Kind;
using Type = skarda::DaedalusDataType;

class GameScriptExternals : public gamescriptfixture::GameScriptFixture {};

// Brings a table entry into the form the binding reports, with kinds as names, so that text() can
// render both sides alike.
GameScript::ExternalRow rowOf(const GameExternal& e) {
  GameScript::ExternalRow r{e.name, game_kit::kindName(e.result), {}};
  for (Kind k : e.params) r.params.push_back(game_kit::kindName(k));
  return r;
}

// Renders result, name and parameters on one line: result R, name f and parameters A and B give "R
// f(A, B)". With an empty name what remains is the shape, which the signature count uses as its
// key.
std::string text(const GameScript::ExternalRow& r) {
  std::string s = r.result + " " + r.name + "(";
  for (size_t i = 0; i < r.params.size(); ++i) s += (i > 0 ? ", " : "") + r.params[i];
  return s + ")";
}

TEST_F(GameScriptExternals, TheBindingRegistersTheScriptsTableInItsOrder) {
  const std::vector<GameScript::ExternalRow> code = GameScript::externalRows();
  const std::vector<GameExternal>& table          = game_kit::gameExternals();
  // Stops the test when the sizes differ, because the loop below indexes both lists with one
  // counter.
  ASSERT_EQ(code.size(), table.size());
  for (size_t i = 0; i < table.size(); ++i)
    EXPECT_EQ(text(code[i]), text(rowOf(table[i]))) << "row " << i + 1;
}

TEST_F(GameScriptExternals, TheBodiesShareTheScriptsSignatures) {
  // By native result and script parameters, with the number of externals of each.
  using enum Kind;
  struct Signature {
    std::pair<Kind, std::vector<Kind>> shape;
    size_t externals;
  };
  const std::vector<Signature> expected = {
      {{Void, {Npc}}, 24},
      {{Void, {Npc, String}}, 14},
      {{Void, {Npc, Int}}, 12},
      {{Void, {Npc, Npc}}, 8},
      {{Void, {Npc, Int, Int}}, 8},
      {{Void, {String}}, 5},
      {{Void, {Npc, Npc, String}}, 3},
      {{Void, {Npc, Float}}, 3},
      {{Void, {String, Int}}, 3},
      {{Void, {Npc, Item}}, 2},
      {{Void, {Npc, String, Int}}, 2},
      {{Void, {Int}}, 2},
      {{Void, {Int, Int}}, 2},
      {{Void, {Int, String}}, 2},
      {{Void, {}}, 1},
      {{Void, {Npc, Npc, Int}}, 1},
      {{Void, {Npc, Float, Float, Float}}, 1},
      {{Void, {Npc, Int, Npc, Npc}}, 1},
      {{Void, {Npc, Int, Int, Float}}, 1},
      {{Void, {Npc, Int, Int, Int, Int, Int, String}}, 1},
      {{Void, {Npc, Int, Int, String}}, 1},
      {{Void, {Npc, String, Float}}, 1},
      {{Void, {Npc, String, Float, Float}}, 1},
      {{Void, {Npc, String, Float, Float, Float, Float, Float}}, 1},
      {{Void, {Npc, String, Int, Int, String, Int, Int, Int}}, 1},
      {{Void, {Npc, String, String}}, 1},
      {{Void, {Int, Int, Int}}, 1},
      {{Void, {Int, Int, String, Int}}, 1},
      {{Void, {Int, String, Int}}, 1},
      {{Void, {String, Instance, Instance, Int, Int, Int, Int}}, 1},
      {{Void, {String, String}}, 1},
      {{Int, {Npc}}, 14},
      {{Int, {Npc, Int}}, 7},
      {{Int, {Npc, Npc}}, 4},
      {{Int, {}}, 3},
      {{Int, {Npc, Item}}, 2},
      {{Int, {Npc, Int, Int}}, 2},
      {{Int, {Npc, String}}, 2},
      {{Int, {Instance}}, 1},
      {{Int, {Int}}, 1},
      {{Int, {Int, Int}}, 1},
      {{Int, {String, Int}}, 1},
      {{Int, {String, Int, Int, String, Int}}, 1},
      {{Bool, {Npc}}, 18},
      {{Bool, {Npc, Int}}, 10},
      {{Bool, {}}, 4},
      {{Bool, {Npc, String}}, 4},
      {{Bool, {Npc, Npc}}, 3},
      {{Bool, {Item}}, 1},
      {{Bool, {Item, Npc}}, 1},
      {{Bool, {Item, Int}}, 1},
      {{Bool, {Npc, Item}}, 1},
      {{Bool, {Npc, Int, Int, Int}}, 1},
      {{Bool, {Npc, Int, Int, Int, Int}}, 1},
      {{Bool, {Npc, String, Int}}, 1},
      {{Bool, {Int, Int, Int, Int}}, 1},
      {{String, {Npc}}, 3},
      {{Npc, {Npc}}, 1},
      {{Npc, {Int}}, 1},
      {{Item, {Npc}}, 4},
  };
  std::map<std::string, size_t> inCode;
  for (const GameScript::ExternalRow& r : GameScript::externalRows()) {
    // Works on a copy without the name, so externals of the same shape fall under one key and are
    // counted together.
    GameScript::ExternalRow shape = r;
    shape.name.clear();
    ++inCode[text(shape)];
  }
  size_t total = 0;
  for (const Signature& sig : expected) {
    GameExternal e{"", sig.shape.first, sig.shape.second};
    const std::string key = text(rowOf(e));
    // Indexing the map inserts a missing shape with count 0, so an expected shape that nothing
    // binds fails here as 0 against its number. It also means that after the loop the map holds
    // each expected key, and a larger size below can come from nothing but a shape missing from
    // the list.
    EXPECT_EQ(inCode[key], sig.externals) << key;
    total += sig.externals;
  }
  // Nothing bound outside the expected shapes.
  EXPECT_EQ(inCode.size(), expected.size());
  EXPECT_EQ(total, GameScript::externalRows().size());
}

TEST_F(GameScriptExternals, EveryDeclaredExternalReachesItsBody) {
  skarda_kit::ScriptBuilder s = game_kit::gameScript();
  game_kit::declareGameExternals(s);
  auto gs  = bind(s);
  auto& vm = gs->getVm();
  // The stubs tell once per run of the program, which their own test watches: they are not called here.
  const std::vector<std::string> stubs = {"wld_israining", "mdl_applyrandomani", "mdl_applyrandomanifreq",
                                          "mdl_applyrandomfaceani", "npc_isdetectedmobownedbyguild"};
  game_kit::LogCapture log;
  for (const GameExternal& e : game_kit::gameExternals()) {
    SCOPED_TRACE(e.name);
    if (std::find(stubs.begin(), stubs.end(), e.name) != stubs.end()) continue;
    const game_kit::ExternalDecl d = game_kit::declarationOf(e);
    // One argument is pushed per declared parameter, in order, chosen by its script type.
    // Characters and items go in as null instances, which sends the bodies to their fallbacks.
    // Integers are 3, and that is also the bound hlp_random receives, so its answer must be 0, 1
    // or 2.
    for (const auto& p : d.params) {
      if (p.second == Type::INSTANCE) vm.push_instance(nullptr);
      if (p.second == Type::STRING) vm.push_string("x");
      if (p.second == Type::INT) vm.push_int(3);
      if (p.second == Type::FLOAT) vm.push_float(1.f);
    }
    call(vm, d.name);
    // Without characters: the shared fallbacks, but for the random numbers and the language set-ups.
    switch (d.result) {
      // The result has to be popped by its declared type, or it would stay on the stack under the
      // arguments of the next external. A call without a result leaves nothing to pop.
      case Type::INT: {
        const int v = vm.pop_int();
        if (e.name == "hlp_random") {
          EXPECT_LT(v, 3);
          EXPECT_GE(v, 0);
        } else {
          EXPECT_EQ(v, e.name == "game_initgerman" || e.name == "game_initenglish" ? 1 : game_kit::missingFallback(e.name));
        }
        break;
      }
      case Type::STRING: EXPECT_EQ(vm.pop_string(), ""); break;
      case Type::INSTANCE: EXPECT_EQ(vm.pop_instance(), nullptr); break;
      default: break;
    }
  }
  // The default external answers, and tells, only what no body took.
  EXPECT_FALSE(logged(log, "not implemented call ["));
}

TEST_F(GameScriptExternals, ScriptsDeclaringPartOfTheTable) {
  struct Case {
    const char* what;
    std::vector<std::string> skip;
  } cases[] = {
      {"the first edition's lack", {"wld_israining", "mdl_applyrandomani", "npc_getdisttoplayer"}},
      {"none of the world externals", {"wld_insertnpc", "wld_removenpc", "wld_insertitem", "wld_settime"}},
      {"only the last", {"exitsession"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    skarda_kit::ScriptBuilder s = game_kit::gameScript();
    game_kit::declareGameExternals(s, c.skip);
    // Capturing starts before the binding, so a message about an undeclared external would be
    // seen. Names that the script does not declare must be passed over silently, and binding must
    // still succeed.
    game_kit::LogCapture log;
    auto gs = bind(s);
    for (const std::string& name : c.skip) {
      EXPECT_FALSE(gs->hasSymbolName(name));
      EXPECT_FALSE(logged(log, name)) << name;
    }
  }
}

// Each block leaves one external out of the regular declarations and then declares that name
// itself with a single difference, so the exception can be traced to it. Result kind, parameter
// count and parameter kind each have an exception type of their own.
TEST_F(GameScriptExternals, ADeclarationAtOddsWithTheTableStopsTheBinding) {
  {
    // A result of another kind.
    skarda_kit::ScriptBuilder s = game_kit::gameScript();
    game_kit::declareGameExternals(s, {"npc_isplayer"});
    s.external("NPC_ISPLAYER", Type::STRING, {{"P0", Type::INSTANCE}});
    EXPECT_THROW(bind(s), skarda::DaedalusIllegalExternalReturnType);
  }
  {
    // One parameter too many.
    skarda_kit::ScriptBuilder s = game_kit::gameScript();
    game_kit::declareGameExternals(s, {"ai_gotowp"});
    s.external("AI_GOTOWP", Type::VOID, {{"P0", Type::INSTANCE}, {"P1", Type::STRING}, {"P2", Type::INT}});
    EXPECT_THROW(bind(s), skarda::DaedalusIllegalExternalDefinition);
  }
  {
    // A parameter of another kind.
    skarda_kit::ScriptBuilder s = game_kit::gameScript();
    game_kit::declareGameExternals(s, {"log_addentry"});
    s.external("LOG_ADDENTRY", Type::VOID, {{"P0", Type::STRING}, {"P1", Type::INT}});
    EXPECT_THROW(bind(s), skarda::DaedalusIllegalExternalParameter);
  }
  {
    // A table name the script gives to a variable of its own.
    skarda_kit::ScriptBuilder s = game_kit::gameScript();
    game_kit::declareGameExternals(s, {"npc_getbodystate"});
    s.int_var("NPC_GETBODYSTATE");
    // A try block is used here because the message is compared as well as the type; the failure
    // line is reached just when binding did not throw.
    try {
      bind(s);
      ADD_FAILURE() << "bound a variable as an external";
    } catch (const skarda::DaedalusVmException& e) {
      EXPECT_STREQ(e.what(), "symbol is not external");
    }
  }
}

}  // namespace
