/*
 * Checks what a game menu writes into its status items: guild, level, attributes, protections,
 * talents, day and time. openWith stores a compiled script with optional guild and talent tables,
 * defines the menu MENU_T over the given items and creates the root. A test then opens the menu,
 * stages a world, gives it a GameScript and passes the player to root->setPlayer, in varying
 * order, before comparing slot texts. Items start out as "script", so a slot still reading that
 * was left alone.
 */
#include "menufixture.h"

#include "game/gamescript.h"

#include <game_kit/gamescripts.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using game_kit::MenuScript;
using menufixture::Instance;
using menufixture::MenuFixture;

Instance text(const std::string& name, const std::string& t = "script") {
  return {name, {{"TYPE", 1}}, {{"TEXT", t}}, {}};
}

class GameMenuStatus : public MenuFixture {
 protected:
  void openWith(const std::vector<Instance>& items, bool withConstants = true) {
    skarda_kit::ScriptBuilder g = game_kit::gameScript();
    if (withConstants) {
      g.string_const("TXT_GUILDS", {"none", "Militia", "Mage"});
      // Covers talent numbers 0 to 21. Entries not set below stay empty and so count as talents
      // without a title.
      std::vector<std::string> titles(22), skills(22);
      titles[0]  = "One hand";
      skills[0]  = "Untrained|Fighter|Master";
      titles[1]  = "";  // no title: skipped
      titles[11] = "Sneak";
      skills[11] = "no|yes";
      titles[21] = "Alchemy";
      skills[21] = "basic|deep";
      g.string_const("TXT_TALENTS", titles);
      g.string_const("TXT_TALENTS_SKILLS", skills);
    }
    put("_work/Data/Scripts/_compiled/MORRAK.DAT", g.build());

    MenuScript s;
    Instance m{"MENU_T", {{"DIMX", 8192}, {"DIMY", 8192}}, {}, {}};
    // Numbers the entries in list order, so slot(i) in a test is items[i].
    for (size_t i = 0; i < items.size(); ++i) m.strings.emplace_back("ITEMS[" + std::to_string(i) + "]", items[i].name);
    s.menu(m);
    for (const Instance& it : items) s.item(it);
    writeMenu(s);
    makeRoot();
  }
  GameSession scriptSession;
};

TEST_F(GameMenuStatus, FilledFromThePlayer) {
  std::vector<Instance> items;
  for (const char* n : {"MENU_ITEM_PLAYERGUILD", "MENU_ITEM_LEVEL", "MENU_ITEM_EXP", "MENU_ITEM_LEVEL_NEXT",
                        "MENU_ITEM_LEARN", "MENU_ITEM_ATTRIBUTE_1", "MENU_ITEM_ATTRIBUTE_2", "MENU_ITEM_ATTRIBUTE_3",
                        "MENU_ITEM_ATTRIBUTE_4", "MENU_ITEM_ARMOR_11", "MENU_ITEM_ARMOR_1", "MENU_ITEM_ARMOR_2",
                        "MENU_ITEM_ARMOR_3", "MENU_ITEM_ARMOR_4", "MENU_ITEM_TALENT_0_TITLE", "MENU_ITEM_TALENT_0_SKILL",
                        "MENU_ITEM_TALENT_0", "MENU_ITEM_TALENT_1_TITLE", "MENU_ITEM_TALENT_11_SKILL",
                        "MENU_ITEM_TALENT_21_TITLE", "MENU_ITEM_TALENT_21"})
    items.push_back(text(n));
  openWith(items);
  auto gs  = std::make_unique<GameScript>(scriptSession);
  Npc& pl  = stageGame(7);
  // The world gets a raw pointer, so gs has to stay alive while the menu looks things up through
  // it.
  morrak->world()->setScript(gs.get());
  pl.hnpc->guild                         = 2;
  pl.hnpc->level                         = 5;
  pl.hnpc->exp                           = 1200;
  pl.hnpc->exp_next                      = 1500;
  pl.hnpc->lp                            = 3;
  pl.hnpc->attribute[ATR_STRENGTH]       = 40;
  pl.hnpc->attribute[ATR_DEXTERITY]      = 30;
  pl.hnpc->attribute[ATR_MANA]           = 4;
  pl.hnpc->attribute[ATR_MANAMAX]        = 9;
  pl.hnpc->protection[skarda::DamageType::EDGE]  = 11;
  pl.hnpc->protection[skarda::DamageType::BLUNT] = 12;
  pl.hnpc->protection[skarda::DamageType::POINT] = 13;
  pl.hnpc->protection[skarda::DamageType::FIRE]  = 14;
  pl.hnpc->protection[skarda::DamageType::MAGIC] = 15;
  pl.setTalentSkill(TALENT_UNKNOWN, 1);
  pl.hnpc->hitchance[0] = 60;
  // Kept apart from the hit chance: the percentage expected below is the 60 of hitchance[0], not
  // this 3.
  pl.setTalentValue(TALENT_UNKNOWN, 3);
  pl.setTalentSkill(TALENT_ACROBAT, 9);  // beyond its list
  // The script keeps hit chances for the five fighting talents only.
  pl.setTalentValue(TALENT_E, 5);

  root->setMenu("MENU_T", KeyCodec::Escape);
  GameMenu& m = open();
  // Opening the menu already replaces "script" with defaults; the player's own values arrive with
  // setPlayer.
  EXPECT_EQ(m.slot(0).handle->text[0], "Debugger");
  EXPECT_EQ(m.slot(1).handle->text[0], "0");
  root->setPlayer(pl);

  // Guild 2 is the third entry of TXT_GUILDS, skill 1 of "Untrained|Fighter|Master" is "Fighter",
  // and mana joins value and maximum as "4/9". MENU_ITEM_TALENT_1_TITLE keeps "script" because its
  // title is empty.
  const std::vector<std::string> expected = {"Mage", "5",  "1200", "1500", "3",  "40", "30",
                                             "4/9",  "7/20", "11", "12",   "13", "14", "15",
                                             "One hand", "Fighter", "60%", "script", "no", "Alchemy", "0%"};
  ASSERT_EQ(expected.size(), 21u);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(m.slot(i).handle->text[0], expected[i]) << m.slot(i).name;
}

// Adds one piece at a time: no world, a world without a script, then a script without tables.
// Level 9 stays hidden in the last two steps, so the tables are needed even for a plain number.
TEST_F(GameMenuStatus, NothingWithoutTheScriptTablesOrAWorld) {
  openWith({text("MENU_ITEM_LEVEL"), text("MENU_ITEM_DAY"), text("MENU_ITEM_TIME")}, false);
  root->setMenu("MENU_T", KeyCodec::Escape);
  EXPECT_EQ(open().slot(1).handle->text[0], "0");
  EXPECT_EQ(open().slot(2).handle->text[0], "0:00");
  auto gs = std::make_unique<GameScript>(scriptSession);
  Npc& pl = stageGame();
  pl.hnpc->level = 9;
  root->setPlayer(pl);  // a world but no tables
  EXPECT_EQ(open().slot(0).handle->text[0], "0");
  morrak->world()->setScript(gs.get());
  root->setPlayer(pl);
  EXPECT_EQ(open().slot(0).handle->text[0], "0");
}

TEST_F(GameMenuStatus, DayAndTimeOfTheWorld) {
  openWith({text("MENU_ITEM_DAY"), text("MENU_ITEM_TIME"), text("MENU_ITEM_CONTENT_VIEWER"),
            text("MENUITEM_AUDIO_PROVIDER_CHOICE"), text("MENUITEM_VID_RESOLUTION_CHOICE")});
  stageGame();
  // 3 days, 9 hours and 5 minutes in milliseconds, 291900000 in total. The hour is not padded but
  // the minute is, hence "9:05". No player is needed for these items.
  morrak->world()->setTime(3 * 86400000LL + 9 * 3600000LL + 5 * 60000LL);
  root->setMenu("MENU_T", KeyCodec::Escape);
  GameMenu& m = open();
  EXPECT_EQ(m.slot(0).handle->text[0], "3");
  EXPECT_EQ(m.slot(1).handle->text[0], "9:05");
  EXPECT_FALSE(m.slot(2).visible);
  EXPECT_EQ(m.slot(3).handle->text[0], "Brisveldan|Quorvel (Experimental)");
  EXPECT_EQ(m.slot(4).handle->text[0], "full|upscale(75%)|upscale(half)");
}

// Guild indexes run from 0 to 2, so 3 and -1 both fall outside and the default stays. The level is
// still written: one failed lookup does not stop the other items.
TEST_F(GameMenuStatus, NumbersOutsideTheTablesLeaveTheirItems) {
  openWith({text("MENU_ITEM_PLAYERGUILD"), text("MENU_ITEM_TALENT_5_TITLE"), text("MENU_ITEM_LEVEL")});
  auto gs = std::make_unique<GameScript>(scriptSession);
  Npc& pl = stageGame();
  morrak->world()->setScript(gs.get());
  pl.hnpc->guild = 3;  // TXT_GUILDS has three entries
  pl.hnpc->level = 2;
  root->setMenu("MENU_T", KeyCodec::Escape);
  root->setPlayer(pl);
  EXPECT_EQ(open().slot(0).handle->text[0], "Debugger");
  EXPECT_EQ(open().slot(1).handle->text[0], "script") << "an empty title skips the talent";
  EXPECT_EQ(open().slot(2).handle->text[0], "2");
  pl.hnpc->guild = -1;
  root->setPlayer(pl);
  EXPECT_EQ(open().slot(0).handle->text[0], "Debugger");
}

}  // namespace
