/*
 * Drives an open game menu with key actions and checks selection, changes to settings, script
 * calls and how the menu closes. openWith turns item instances into a menu script, creates the
 * root and opens MENU_T, staging a game first if the session flag is set. act then sends one key
 * to the menu on top, and the tests read the result from the slots, the settings store, the
 * script's symbols or the captured log. Settings are the state shared between test and menu, so
 * several tests overwrite them between two keys.
 */
#include "menufixture.h"

#include <skarda/vm.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using game_kit::LogCapture;
using game_kit::MenuScript;
using menufixture::Instance;
using menufixture::kSelectable;
using menufixture::MenuFixture;

// Item flag bits, combined with kSelectable by OR. kOutGame items can be selected without a
// session, kInGame items within one, and kEffects passes a change on to the following item.
constexpr int32_t kEffects   = 128;
constexpr int32_t kOutGame   = 256;
constexpr int32_t kInGame    = 512;

class GameMenuTest : public MenuFixture {
 protected:
  // MENU_T over the given item instances, in slot order.
  void openWith(const std::vector<Instance>& items, std::vector<std::pair<std::string, int32_t>> menuInts = {}) {
    MenuScript s;
    Instance m{"MENU_T", {{"DIMX", 8192}, {"DIMY", 8192}}, {}, {}};
    for (auto& kv : menuInts) m.ints.push_back(kv);
    for (size_t i = 0; i < items.size(); ++i)
      m.strings.emplace_back("ITEMS[" + std::to_string(i) + "]", items[i].name);
    s.menu(m);
    // A name starting with MISSING is listed in the menu but left undefined. A name listed twice
    // is defined once, yet fills two slots.
    std::set<std::string> defined;
    for (const Instance& it : items)
      if (it.name.rfind("MISSING", 0) != 0 && defined.insert(it.name).second) s.item(it);
    writeMenu(s);
    makeRoot();
    // Comes before setMenu so that the first selection already sees the session.
    if (session) stageGame();
    root->setMenu("MENU_T", KeyCodec::Escape);
    ASSERT_TRUE(root->isActive());
  }
  void act(KeyCodec::Action a) { open().onKeyboard(a); }

  bool session = false;
};

Instance selectable(const std::string& name, int32_t flags = kSelectable) {
  return {name, {{"TYPE", 1}, {"FLAGS", flags}}, {{"TEXT", name}}, {}};
}

TEST_F(GameMenuTest, MissingInstances) {
  MenuScript s;
  s.menu({"MENU_T", {}, {{"ITEMS[0]", "MISSING_ITEM"}, {"ITEMS[1]", "MI_LIST"}}, {}});
  s.item({"MI_LIST", {{"TYPE", 7}, {"FLAGS", kSelectable}}, {{"ONCHGSETOPTIONSECTION", "TEST"}, {"ONCHGSETOPTION", "v"}}, {}});
  s.menu({"MENU_EMPTY", {}, {}, {}});
  writeMenu(s);
  makeRoot();
  // Stored before setMenu because the item takes its value from the option while the menu is set
  // up; slot 1 holds this 4 below.
  Morrak::settingsSetI("TEST", "v", 4);
  {
    LogCapture log;
    root->setMenu("MENU_T", KeyCodec::Escape);
    EXPECT_TRUE(log.has(Vantor::Log::Error, "Cannot initialize menu item MISSING_ITEM: Symbol not found."));
  }
  GameMenu& m = open();
  EXPECT_EQ(m.slot(0).name, "MISSING_ITEM");
  ASSERT_NE(m.slot(0).handle, nullptr);
  EXPECT_EQ(m.slot(0).handle->type, skarda::MenuItemType::UNKNOWN);
  EXPECT_FALSE(m.slot(1).visible) << "a list starts hidden";
  EXPECT_EQ(m.slot(1).value, 4);
  // Selection passes over the undefined item, but being hidden does not rule out the list.
  EXPECT_EQ(m.selection(), 1u);

  // A menu name the root knows but whose instance cannot be built: an empty menu that closes.
  stageGame();
  // Goes to the root through pushMenu and is not deleted here; the pointer must not be used after
  // popMenu.
  GameMenu* bad = new GameMenu(*root, *keys, *root->menuVm(), "NO_SUCH_MENU", KeyCodec::Escape);
  EXPECT_EQ(bad->selection(), GameMenu::kNone);
  root->pushMenu(bad);
  root->popMenu();
  EXPECT_EQ(root->openMenu(), &m);
}

TEST_F(GameMenuTest, PausesWhileOpen) {
  openWith({selectable("MI_A")});
  EXPECT_TRUE(morrak->isPause());
  stageGame();
  root->popMenu();
  EXPECT_FALSE(root->isActive());
  root.reset();
  EXPECT_FALSE(morrak->isPause());
}

TEST_F(GameMenuTest, SelectionSkipsAndWraps) {
  Instance hidden = selectable("MI_HIDDEN");
  hidden.strings.emplace_back("HIDEIFOPTIONSECTIONSET", "TEST");
  hidden.strings.emplace_back("HIDEIFOPTIONSET", "hide");
  hidden.ints.emplace_back("HIDEONVALUE", 1);
  openWith({selectable("MI_A"), selectable("MI_PLAIN", 0), hidden, selectable("MI_INGAME", kSelectable | kInGame),
            selectable("MI_B"), selectable("MI_OUTGAME", kSelectable | kOutGame)});
  // Matches HIDEONVALUE, so slot 2 is now skipped. The menu is already open, which means the
  // condition has to be evaluated at each move and not once at the start.
  Morrak::settingsSetI("TEST", "hide", 1);
  GameMenu& m = open();
  struct Step {
    KeyCodec::Action a;
    uint32_t expected;
  };
  const Step steps[] = {
      {KeyCodec::Back, 4},     // past a plain, a hidden and an in-game item
      {KeyCodec::Back, 5},     // out of game
      {KeyCodec::Back, 0},     // wraps
      {KeyCodec::Forward, 5},  // wraps backwards
  };
  ASSERT_EQ(m.selection(), 0u);
  for (const Step& s : steps) {
    act(s.a);
    EXPECT_EQ(m.selection(), s.expected);
  }
  Morrak::settingsSetI("TEST", "hide", 0);
  // From slot 5 the first press wraps to 0 and the second stops at 2.
  act(KeyCodec::Back);
  act(KeyCodec::Back);
  EXPECT_EQ(m.selection(), 2u) << "the item shows again once its option changes";
}

TEST_F(GameMenuTest, InGameItemsInASession) {
  session = true;
  openWith({selectable("MI_OUTGAME", kSelectable | kOutGame), selectable("MI_INGAME", kSelectable | kInGame)});
  EXPECT_EQ(open().selection(), 1u);
  act(KeyCodec::Back);
  EXPECT_EQ(open().selection(), 1u) << "a single candidate stays selected";
}

TEST_F(GameMenuTest, SettingChanges) {
  Instance slider{"MI_SLIDER", {{"TYPE", 2}, {"FLAGS", kSelectable}}, {{"ONCHGSETOPTIONSECTION", "TEST"}, {"ONCHGSETOPTION", "vol"}}, {}};
  Instance three{"MI_THREE", {{"TYPE", 5}, {"FLAGS", kSelectable}}, {{"TEXT", "a|b|c"}, {"ONCHGSETOPTIONSECTION", "TEST"}, {"ONCHGSETOPTION", "three"}}, {}};
  Instance two{"MI_TWO", {{"TYPE", 5}, {"FLAGS", kSelectable}}, {{"TEXT", "off|on"}, {"ONCHGSETOPTIONSECTION", "TEST"}, {"ONCHGSETOPTION", "two"}}, {}};
  Instance loose{"MI_LOOSE", {{"TYPE", 5}, {"FLAGS", kSelectable}}, {{"TEXT", "a|b|c"}, {"ONCHGSETOPTION", "loose"}}, {}};
  openWith({slider, three, two, loose});
  // A key moves the slider by 0.03 and the result is clamped to 0..1: 0.95 gives 0.98, then 1.01
  // becomes 1, and 0.01 - 0.03 becomes 0. The stored option is read again at each key, so
  // overwriting it here takes effect.
  Morrak::settingsSetF("TEST", "vol", 0.95f);
  act(KeyCodec::Right);
  EXPECT_FLOAT_EQ(Morrak::settingsGetF("TEST", "vol"), 0.98f);
  act(KeyCodec::Right);
  EXPECT_FLOAT_EQ(Morrak::settingsGetF("TEST", "vol"), 1.f);
  Morrak::settingsSetF("TEST", "vol", 0.01f);
  act(KeyCodec::Left);
  EXPECT_FLOAT_EQ(Morrak::settingsGetF("TEST", "vol"), 0.f);

  act(KeyCodec::Back);
  Morrak::settingsSetI("TEST", "three", 2);
  act(KeyCodec::Right);
  EXPECT_EQ(Morrak::settingsGetI("TEST", "three"), 2) << "the last entry stays";
  act(KeyCodec::Left);
  EXPECT_EQ(Morrak::settingsGetI("TEST", "three"), 1);
  // A stored value below the range is pulled back to the first entry instead of being stepped to
  // -6.
  Morrak::settingsSetI("TEST", "three", -5);
  act(KeyCodec::Left);
  EXPECT_EQ(Morrak::settingsGetI("TEST", "three"), 0);

  act(KeyCodec::Back);
  act(KeyCodec::ActionGeneric);
  EXPECT_EQ(Morrak::settingsGetI("TEST", "two"), 1);
  act(KeyCodec::ActionGeneric);
  EXPECT_EQ(Morrak::settingsGetI("TEST", "two"), 1) << "a two-entry box does not toggle back";

  act(KeyCodec::Back);
  act(KeyCodec::Right);
  EXPECT_EQ(Morrak::settingsGetI("", "loose"), 0) << "no section, no change";
}

// One key on the first item steps all three options from 0 to 1, although the other two are not
// selectable themselves. After the last slot the chain wraps round to the first, where it has to
// stop, or the options would be stepped again.
TEST_F(GameMenuTest, EffectsChainChangesTheFollowingItems) {
  Instance lead{"MI_LEAD", {{"TYPE", 5}, {"FLAGS", kSelectable | kEffects}}, {{"TEXT", "a|b|c"}, {"ONCHGSETOPTIONSECTION", "TEST"}, {"ONCHGSETOPTION", "lead"}}, {}};
  Instance next{"MI_NEXT", {{"TYPE", 5}, {"FLAGS", kEffects}}, {{"TEXT", "a|b|c"}, {"ONCHGSETOPTIONSECTION", "TEST"}, {"ONCHGSETOPTION", "next"}}, {}};
  Instance last{"MI_LAST", {{"TYPE", 5}, {"FLAGS", kEffects}}, {{"TEXT", "a|b|c"}, {"ONCHGSETOPTIONSECTION", "TEST"}, {"ONCHGSETOPTION", "last"}}, {}};
  openWith({lead, next, last});
  act(KeyCodec::Right);
  EXPECT_EQ(Morrak::settingsGetI("TEST", "lead"), 1);
  EXPECT_EQ(Morrak::settingsGetI("TEST", "next"), 1);
  EXPECT_EQ(Morrak::settingsGetI("TEST", "last"), 1) << "the chain comes back to the first item and stops";
}

// MI_A runs MI_B, which names both MI_A and itself, so following each command blindly would never
// end. The extra spaces in "RUN   MI_B" are skipped, and running a name that no item has leaves
// the menu open.
TEST_F(GameMenuTest, RunCommandsThatLeadBackDoNotRecurse) {
  constexpr int32_t kExec = 7;
  Instance a{"MI_A", {{"TYPE", 1}, {"FLAGS", kSelectable}, {"ONSELACTION", kExec}}, {{"ONSELACTION_S", "RUN   MI_B"}}, {{"ONEVENTACTION[1]", "MENU_FN_OK"}}};
  Instance b{"MI_B", {{"TYPE", 1}, {"ONSELACTION", kExec}, {"ONSELACTION[1]", kExec}}, {{"ONSELACTION_S", "RUN MI_A"}, {"ONSELACTION_S[1]", "RUN MI_B"}}, {}};
  Instance c{"MI_C", {{"TYPE", 1}, {"FLAGS", kSelectable}, {"ONSELACTION", kExec}}, {{"ONSELACTION_S", "RUN MI_NOBODY"}}, {}};
  openWith({a, b, c});
  act(KeyCodec::ActionGeneric);
  EXPECT_EQ(root->menuVm()->find_symbol_by_name("MENU_RAN")->get_int(0), 1);
  act(KeyCodec::Back);
  act(KeyCodec::ActionGeneric);
  EXPECT_TRUE(root->isActive());
}

// A script function that fails is logged as an error naming its item, and the menu carries on. The
// functions list takes a symbol by name, while the ints list can store a raw index such as 99999
// that matches no symbol.
TEST_F(GameMenuTest, FailingScriptFunctionLeavesTheMenuOpen) {
  Instance bad{"MI_BAD", {{"TYPE", 6}, {"FLAGS", kSelectable}}, {{"ONCHGSETOPTIONSECTION", "TEST"}, {"ONCHGSETOPTION", "after"}}, {{"ONEVENTACTION[1]", "MENU_FN_ARG"}}};
  bad.ints.emplace_back("ONEVENTACTION[2]", 99999);
  Instance nowhere{"MI_NOWHERE", {{"TYPE", 1}, {"FLAGS", kSelectable}, {"ONEVENTACTION[1]", 99999}}, {}, {}};
  openWith({bad, nowhere});
  LogCapture log;
  act(KeyCodec::ActionGeneric);
  bool logged = false;
  for (const LogCapture::Line& l : log.lines())
    logged |= l.mode == Vantor::Log::Error && l.text.find("MI_BAD") != std::string::npos;
  EXPECT_TRUE(logged);
  EXPECT_TRUE(root->isActive());
  act(KeyCodec::Back);
  act(KeyCodec::ActionGeneric);  // a symbol index past the table does nothing
  EXPECT_TRUE(root->isActive());
}

TEST_F(GameMenuTest, ActionsEndTheMenu) {
  struct Case {
    const char* what;
    int32_t action;
    const char* arg;
    bool session;
    bool activeAfter;
  };
  // Going back closes the last menu within a session, but outside one it has to stay, as there is
  // no game to return to. Starting a menu whose symbol does not exist keeps the current one.
  const Case cases[] = {
      {"back in a session", 1, "", true, false},
      {"back outside keeps the last menu", 1, "", false, true},
      {"close in a session", 4, "SOMETHING", true, false},
      {"start menu without its symbol", 2, "MENU_GONE", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Has to precede openWith, which reads it to decide whether to stage a game.
    session = c.session;
    openWith({{"MI_ACT", {{"TYPE", 1}, {"FLAGS", kSelectable}, {"ONSELACTION", c.action}}, {{"ONSELACTION_S", c.arg}}, {}}});
    act(KeyCodec::ActionGeneric);
    EXPECT_EQ(root->isActive(), c.activeAfter);
    // The open menu itself does not count towards the depth.
    EXPECT_EQ(root->stackDepth(), 0u);
    resetAll();
  }
}

TEST_F(GameMenuTest, NewGameAsksForTheStartWorld) {
  openWith({{"MI_NEW", {{"TYPE", 1}, {"FLAGS", kSelectable}, {"ONSELACTION", 4}}, {{"ONSELACTION_S", "NEW_GAME"}}, {}}});
  std::vector<std::string> started;
  struct Sink {
    std::vector<std::string>* out;
    void start(std::string_view w) { out->emplace_back(w); }
  } sink{&started};
  morrak->onStartGame.bind(&sink, &Sink::start);
  act(KeyCodec::ActionGeneric);
  // The sink is a local object, so it must be unbound before it goes out of scope.
  morrak->onStartGame.ubind(&sink, &Sink::start);
  EXPECT_EQ(started, std::vector<std::string>{std::string(morrak->defaultWorld())});
}

// Two slots share the name MI_A but have separate texts, and set changes just the first.
// 4000000000 is above the int32_t maximum of 2147483647, so it checks that unsigned values are not
// printed as negative. An unknown name is ignored.
TEST_F(GameMenuTest, SetFindsTheFirstItemOfAName) {
  openWith({selectable("MI_A"), selectable("MI_A"), selectable("MI_B")});
  GameMenu& m = open();
  m.set("MI_A", "text");
  m.set("MI_B", int32_t(-4));
  EXPECT_EQ(m.slot(0).handle->text[0], "text");
  EXPECT_EQ(m.slot(1).handle->text[0], "MI_A");
  EXPECT_EQ(m.slot(2).handle->text[0], "-4");
  m.set("MI_B", uint32_t(4000000000u));
  EXPECT_EQ(m.slot(2).handle->text[0], "4000000000");
  m.set("MI_B", 7, 12);
  EXPECT_EQ(m.slot(2).handle->text[0], "7/12");
  m.set("MI_NONE", "ignored");
}

// The closing bracket and the equals sign are part of the settings file's own syntax, so names
// containing them are refused. Right would otherwise store 1; the option still reads 0 and an
// error is logged.
TEST_F(GameMenuTest, ScriptNamesCannotWriteIntoTheSettingsFile) {
  Instance evil{"MI_EVIL", {{"TYPE", 5}, {"FLAGS", kSelectable}}, {{"TEXT", "a|b"}, {"ONCHGSETOPTIONSECTION", "TEST]"}, {"ONCHGSETOPTION", "x=1"}}, {}};
  openWith({evil});
  LogCapture log;
  act(KeyCodec::Right);
  EXPECT_EQ(Morrak::settingsGetI("TEST]", "x=1"), 0);
  bool refused = false;
  for (const LogCapture::Line& l : log.lines()) refused |= l.mode == Vantor::Log::Error;
  EXPECT_TRUE(refused);
}

TEST_F(GameMenuTest, VideoOptionsExternalAppliesNothing) {
  openWith({{"MI_APPLY", {{"TYPE", 1}, {"FLAGS", kSelectable}}, {}, {{"ONEVENTACTION[1]", "MENU_FN_VIDEO"}}}});
  LogCapture log;
  act(KeyCodec::ActionGeneric);
  EXPECT_TRUE(log.has(Vantor::Log::Debug, "TODO: apply_options_video"));
  EXPECT_TRUE(root->isActive());
}

}  // namespace
