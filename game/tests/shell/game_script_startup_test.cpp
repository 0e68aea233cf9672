/*
 * Checks how the construction of a GameScript treats constants that have the expected name but
 * another type. Optional constants then give the same fallback as if they were absent, and nothing
 * is thrown. The two spell tables have no fallback, so a table of the wrong type ends the
 * construction with a std::runtime_error. Both tests take the basic script, add the mistyped
 * declaration and bind the result.
 */
#include "gamescriptfixture.h"

#include <game_kit/gamescripts.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace {

class GameScriptStartUp : public gamescriptfixture::GameScriptFixture {};

TEST_F(GameScriptStartUp, ConstantsOfAnotherTypeCountAsAbsent) {
  // A mod's script may declare a constant of the expected name with another type; reading it as
  // the expected one would be an access error that ends the session.
  struct Case {
    const char* what;
    // Runs before binding and adds the mistyped constant; check then reads the fallback from the
    // finished binding.
    std::function<void(skarda_kit::ScriptBuilder&)> declare;
    std::function<void(GameScript&)> check;
  } cases[] = {
      {"an int trade multiplier", [](auto& s) { s.int_const("TRADE_VALUE_MULTIPLIER", {3}); },
       [](GameScript& gs) { EXPECT_FLOAT_EQ(gs.tradeValueMultiplier(), 1.f); }},
      {"a text view time", [](auto& s) { s.string_const("VIEW_TIME_PER_CHAR", {"80"}); },
       [](GameScript& gs) { EXPECT_FLOAT_EQ(gs.viewTimePerCharacter(), 550.f); }},
      {"a float critical multiplier", [](auto& s) { s.float_const("DAM_CRITICAL_MULTIPLIER", {4.f}); },
       [](GameScript& gs) { EXPECT_EQ(gs.criticalDamageMultiplyer(), 2); }},
      {"a text dive time", [](auto& s) { s.string_const("NPC_DAM_DIVE_TIME", {"250"}); },
       [](GameScript& gs) { EXPECT_EQ(gs.npcDamDiveTime(), 0); }},
      {"a text magic handler", [](auto& s) { s.string_const("PLAYER_PERC_ASSESSMAGIC", {"B_ASSESSMAGIC"}); },
       [](GameScript& gs) { EXPECT_FALSE(gs.playerPercAssessMagic().isValid()); }},
      {"a float guild count", [](auto& s) { s.float_const("GIL_MAX", {4.f}); },
       [](GameScript& gs) { EXPECT_EQ(gs.guildCount(), 0u); }},
      {"a text currency", [](auto& s) { s.int_const("TRADE_CURRENCY_INSTANCE", {7}); },
       [](GameScript& gs) { EXPECT_EQ(gs.goldId(), nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    skarda_kit::ScriptBuilder s = game_kit::gameScript();
    c.declare(s);
    // Declared outside the macro, whose block would otherwise destroy the binding before check can
    // use it.
    std::unique_ptr<GameScript> gs;
    ASSERT_NO_THROW(gs = bind(s));
    c.check(*gs);
  }
}

TEST_F(GameScriptStartUp, SpellTablesOfAnotherTypeAreMissing) {
  for (const char* table : {"spellFxInstanceNames", "spellFxAniLetters"}) {
    SCOPED_TRACE(table);
    // The argument leaves the proper table out, so the int constant below is the only symbol of
    // that name.
    skarda_kit::ScriptBuilder s = game_kit::gameScript(table);
    s.int_const(table, {1, 2});
    try {
      bind(s);
      ADD_FAILURE() << "built with an int table";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "spellFxInstanceNames and/or spellFxAniLetters not found");
    }
  }
}

}  // namespace
