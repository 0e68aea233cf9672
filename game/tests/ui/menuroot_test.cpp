/*
 * Feeds a MenuRoot key, wheel, button and settings events over a menu script built in memory, then
 * checks which menu is open, how many it covers and whether the script's function ran. The script
 * from twoMenus is written to the kit folder before the root is built, because the root loads it
 * in its constructor. A session is staged on the game object afterwards where a test needs the
 * last menu to be able to close. Table tests end each case with resetAll, so the next one starts
 * with a new game object, key bindings and root.
 */
#include "menufixture.h"

#include <Vantor/ui/event.h>

#include <skarda/vm.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using game_kit::LogCapture;
using game_kit::MenuScript;
using menufixture::Instance;
using menufixture::kSelectable;
using menufixture::MenuFixture;
using Key = Vantor::Event::KeyType;

// A main menu of three selectable items: an action item, a choice box of three entries on
// [TEST] choice, and one that opens a second menu; the second menu has one item going back.
MenuScript twoMenus(const std::string& label = "Entries") {
  MenuScript s;
  // The item order fixes the selection numbers used below: MI_RUN is 0, MI_CHOICE is 1 and MI_OPEN
  // is 2.
  s.menu({"MENU_MAIN",
          {{"DIMX", 8192}, {"DIMY", 8192}},
          {{"ITEMS[0]", "MI_RUN"}, {"ITEMS[1]", "MI_CHOICE"}, {"ITEMS[2]", "MI_OPEN"}},
          {}});
  s.menu({"MENU_SUB", {{"DIMX", 4096}, {"DIMY", 4096}}, {{"ITEMS[0]", "MI_BACK"}}, {}});
  s.item({"MI_RUN", {{"TYPE", 1}, {"FLAGS", kSelectable}}, {{"TEXT", "Run"}}, {{"ONEVENTACTION[1]", "MENU_FN_OK"}}});
  s.item({"MI_CHOICE",
          {{"TYPE", 5}, {"FLAGS", kSelectable}},
          {{"TEXT", label + "#a|b|c"}, {"ONCHGSETOPTIONSECTION", "TEST"}, {"ONCHGSETOPTION", "choice"}},
          {}});
  // The target is in lower case while the menu is declared as MENU_SUB, so opening it depends on a
  // lookup that ignores case.
  s.item({"MI_OPEN", {{"TYPE", 1}, {"FLAGS", kSelectable}, {"ONSELACTION", 2}}, {{"ONSELACTION_S", "menu_sub"}}, {}});
  s.item({"MI_BACK", {{"TYPE", 1}, {"FLAGS", kSelectable}, {"ONSELACTION", 1}}, {{"TEXT", "Back"}}, {}});
  return s;
}

// Reads a script variable from the root's machine, so it needs a root with a loaded script; it
// stays 0 until MENU_FN_OK runs.
int ran(MenuRoot& r) {
  return r.menuVm()->find_symbol_by_name("MENU_RAN")->get_int(0);
}

class MenuRootTest : public MenuFixture {
 protected:
  void openMain() {
    writeMenu(twoMenus());
    makeRoot();
    root->setMainMenu();
    ASSERT_TRUE(root->isActive());
  }
};

TEST_F(MenuRootTest, ConstructionLoadsTheScriptOnce) {
  writeMenu(twoMenus());
  makeRoot();
  EXPECT_EQ(root->cursorShape(), Vantor::CursorShape::Hidden);
  ASSERT_NE(root->menuVm(), nullptr);
  EXPECT_EQ(root->menuLanguage(), -1);
  EXPECT_FALSE(root->isActive());
  EXPECT_FALSE(root->hasVersionLine());

  // A settings change that keeps the language keeps the machine.
  skarda::DaedalusVm* first = root->menuVm();
  Morrak::settingsSetI("TEST", "other", 3);
  EXPECT_EQ(root->menuVm(), first);
}

TEST_F(MenuRootTest, MissingScriptAtStartIsFatal) {
  // No menu script is written first, and the root is built by hand because makeRoot would
  // construct it outside the expectation.
  make();
  keys = std::make_unique<KeyCodec>();
  EXPECT_ANY_THROW(MenuRoot r(*keys));
}

TEST_F(MenuRootTest, OpensMenusByNameAndRefusesUnknownOnes) {
  openMain();
  EXPECT_TRUE(root->hasVersionLine());
  GameMenu* main = root->openMenu();
  LogCapture log;
  root->setMenu("MENU_NOWHERE", KeyCodec::Escape);
  EXPECT_TRUE(log.has(Vantor::Log::Error, "invalid menu-id: MENU_NOWHERE"));
  EXPECT_EQ(root->openMenu(), main);

  // setMenu replaces the open menu instead of covering it: the stack stays at 0 and one widget
  // remains. Its second argument becomes the key action that closes the menu.
  root->setMenu("menu_sub", KeyCodec::Status);
  ASSERT_NE(root->openMenu(), main);
  EXPECT_EQ(root->openMenu()->keyClose(), KeyCodec::Status);
  EXPECT_EQ(root->stackDepth(), 0u);
  EXPECT_EQ(root->widgetsCount(), 1u);
}

TEST_F(MenuRootTest, ClosingDependsOnStackAndSession) {
  struct Case {
    const char* what;
    bool covered;
    bool session;
    bool closeAll;
    bool activeAfter;
    size_t stackAfter;
  };
  const Case cases[] = {
      {"pop over a covered menu reopens it", true, false, false, true, 0},
      {"pop over a covered menu in a session", true, true, false, true, 0},
      {"pop of the last menu outside a session keeps it", false, false, false, true, 0},
      {"pop of the last menu in a session closes it", false, true, false, false, 0},
      {"closing all outside a session keeps the open menu", true, false, true, true, 0},
      {"closing all in a session closes everything", true, true, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    openMain();
    // Must follow openMain, which creates the game object that takes the session.
    if (c.session) stageGame();
    GameMenu* main = root->openMenu();
    if (c.covered) {
      press(Key::K_Down);
      press(Key::K_Down);
      press(Key::K_Return);  // MI_OPEN covers the main menu
      ASSERT_EQ(root->stackDepth(), 1u);
      ASSERT_NE(root->openMenu(), main);
    }
    if (c.closeAll)
      root->closeAll();
    else
      root->popMenu();
    EXPECT_EQ(root->isActive(), c.activeAfter);
    EXPECT_EQ(root->stackDepth(), c.stackAfter);
    // A pop has to bring back the same menu object. For closeAll the table fixes only whether a
    // menu is open and that the stack is empty.
    if (c.covered && !c.closeAll) {
      EXPECT_EQ(root->openMenu(), main);
      EXPECT_EQ(main->selection(), 2u) << "the covered menu keeps its selection";
    }
    resetAll();
  }
}

TEST_F(MenuRootTest, KeysBecomeMenuActions) {
  struct Case {
    Key k;
    uint32_t selection;  // from the choice box at 1
    int choice;          // from 1
    int ran;
    bool active;
  };
  const Case cases[] = {
      {Key::K_Left, 1, 0, 0, true},    {Key::K_A, 1, 0, 0, true},     {Key::K_Right, 1, 2, 0, true},
      {Key::K_D, 1, 2, 0, true},       {Key::K_Up, 0, 1, 0, true},    {Key::K_W, 0, 1, 0, true},
      {Key::K_Down, 2, 1, 0, true},    {Key::K_S, 2, 1, 0, true},     {Key::K_ESCAPE, 1, 1, 0, false},
      {Key::K_Q, 1, 1, 0, true},       {Key::K_F9, 1, 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.k));
    openMain();
    stageGame();
    // The middle of the three entries, so Left can go to 0 and Right to 2 without meeting an end
    // of the list.
    Morrak::settingsSetI("TEST", "choice", 1);
    press(Key::K_Down);
    ASSERT_EQ(open().selection(), 1u);
    press(c.k);
    EXPECT_EQ(root->isActive(), c.active);
    // After Escape there is no open menu, and open() would dereference a null pointer.
    if (c.active) {
      EXPECT_EQ(open().selection(), c.selection);
      EXPECT_EQ(ran(*root), c.ran);
    }
    EXPECT_EQ(Morrak::settingsGetI("TEST", "choice"), c.choice);
    resetAll();
  }
}

TEST_F(MenuRootTest, ReturnAndDeleteActivate) {
  // MI_RUN is selected when the menu opens, so one key press runs its MENU_FN_OK; no session is
  // needed for that.
  for (Key k : {Key::K_Return, Key::K_Delete}) {
    openMain();
    press(k);
    EXPECT_EQ(ran(*root), 1) << int(k);
    resetAll();
  }
}

TEST_F(MenuRootTest, CloseActionKeyClosesLikeEscape) {
  writeMenu(twoMenus());
  makeRoot();
  stageGame();
  root->setMenu("MENU_MAIN", KeyCodec::Status);
  // Whatever key the bindings give the status screen.
  Key statusKey = Key::K_NoKey;
  for (int k = 1; k < 255 && statusKey == Key::K_NoKey; ++k) {
    // These keys act in a menu by themselves: Escape closes it and the other two activate an item,
    // so none of them would show that the close action works.
    if (k == Key::K_ESCAPE || k == Key::K_Return || k == Key::K_Delete) continue;
    const Vantor::KeyEvent e = key(Key(k));
    if (keys->tr(e) == KeyCodec::Status) statusKey = Key(k);
  }
  ASSERT_NE(statusKey, Key::K_NoKey);
  press(statusKey);
  EXPECT_FALSE(root->isActive());
}

TEST_F(MenuRootTest, RepeatsOnlyMove) {
  struct Case {
    Key k;
    uint32_t selection;
    int ran;
  };
  const Case cases[] = {
      {Key::K_Down, 1, 0}, {Key::K_S, 1, 0}, {Key::K_Return, 0, 0}, {Key::K_Delete, 0, 0}, {Key::K_ESCAPE, 0, 0},
  };
  for (const Case& c : cases) {
    openMain();
    // With a session the last menu can close, so a repeated Escape that was acted on would show up
    // as an inactive root.
    stageGame();
    Vantor::KeyEvent e = key(c.k, Vantor::Event::KeyRepeat);
    root->keyRepeatEvent(e);
    ASSERT_TRUE(root->isActive()) << int(c.k);
    EXPECT_EQ(open().selection(), c.selection) << int(c.k);
    EXPECT_EQ(ran(*root), c.ran) << int(c.k);
    resetAll();
  }
}

TEST_F(MenuRootTest, WheelAndButtons) {
  openMain();
  stageGame();
  const auto wheel = [&](int d) {
    Vantor::MouseEvent e(0, 0, Vantor::Event::ButtonNone, Vantor::Event::M_NoModifier, d, 0,
                         Vantor::Event::MouseWheel);
    root->mouseWheelEvent(e);
  };
  // The sign gives the direction: 120 moves up from 0 to 2, 0 moves nothing, and -120 moves down
  // from 2, wrapping to 0.
  wheel(120);
  EXPECT_EQ(open().selection(), 2u) << "up from the first wraps to the last";
  wheel(0);
  EXPECT_EQ(open().selection(), 2u);
  wheel(-120);
  EXPECT_EQ(open().selection(), 0u);

  // The wheel left the selection at 0, so a button that activates runs MI_RUN; the release is sent
  // first, while the variable is still 0.
  Vantor::MouseEvent up(0, 0, Vantor::Event::ButtonLeft, Vantor::Event::M_NoModifier, 0, 0, Vantor::Event::MouseUp);
  root->mouseUpEvent(up);
  EXPECT_EQ(ran(*root), 0) << "a release does nothing";
  Vantor::MouseEvent left(0, 0, Vantor::Event::ButtonLeft, Vantor::Event::M_NoModifier, 0, 0,
                          Vantor::Event::MouseDown);
  root->mouseDownEvent(left);
  EXPECT_EQ(ran(*root), 1);
  Vantor::MouseEvent right(0, 0, Vantor::Event::ButtonRight, Vantor::Event::M_NoModifier, 0, 0,
                           Vantor::Event::MouseDown);
  // The right button goes back, and with a session staged that closes the last menu.
  root->mouseDownEvent(right);
  EXPECT_FALSE(root->isActive());

  // With no menu open, the game gets them.
  Vantor::MouseEvent again(0, 0, Vantor::Event::ButtonLeft, Vantor::Event::M_NoModifier, 0, 0,
                           Vantor::Event::MouseDown);
  root->mouseDownEvent(again);
  EXPECT_FALSE(again.isAccepted());
  Vantor::KeyEvent k = key(Key::K_Down, Vantor::Event::KeyRepeat);
  root->keyRepeatEvent(k);
  EXPECT_FALSE(k.isAccepted());
}

TEST_F(MenuRootTest, DeveloperModeSequence) {
  openMain();
  // Set through the class, not the instance, so start from a known state whatever ran before.
  Morrak::setDevModeEnabled(false);
  std::vector<std::string> shown;
  struct Sink {
    std::vector<std::string>* out;
    void print(std::string_view t, int, int, int, const VykFont&) { out->emplace_back(t); }
  } sink{&shown};
  // The signal is bound to the address of a local object, hence the unbinding at the end of the
  // test.
  morrak->onPrintScreen.bind(&sink, &Sink::print);

  for (Key k : MenuRoot::kDevSequence) press(k);
  EXPECT_TRUE(Morrak::isDevModeEnabled());
  EXPECT_EQ(shown, std::vector<std::string>{std::string(MenuRoot::kDevOnMessage)});
  EXPECT_TRUE(root->isActive()) << "the keys still act on the menu";

  for (Key k : MenuRoot::kDevOff) press(k);
  EXPECT_FALSE(Morrak::isDevModeEnabled());
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1], MenuRoot::kDevOffMessage);

  // Keys typed while no menu is open do not count.
  morrak->onPrintScreen.ubind(&sink, &Sink::print);
}

TEST_F(MenuRootTest, LanguageChangeKeepsTheOpenMenus) {
  // Written once the work folder is mounted, so that only the language folders hold them.
  make();
  writeMenu(twoMenus("English"), "Scripts_EN");
  writeMenu(twoMenus("Deutsch"), "Scripts_DE");
  Morrak::settingsSetI("GAME", "language", int(ScriptLang::EN));
  keys = std::make_unique<KeyCodec>();
  // makeRoot is not used because it would call make() a second time.
  root = std::make_unique<MenuRoot>(*keys);
  root->setMainMenu();
  press(Key::K_Down);
  press(Key::K_Down);
  press(Key::K_Return);
  ASSERT_EQ(root->stackDepth(), 1u);
  GameMenu* sub  = root->openMenu();
  const GameMenu* main = root->coveredMenu(0);
  ASSERT_EQ(main->slot(1).handle->text[0], "English#a|b|c");

  Morrak::settingsSetI("GAME", "language", int(ScriptLang::DE));
  // The menus keep their identity, depth and selection across the change, while their item handles
  // are taken anew from the German script.
  EXPECT_EQ(root->menuLanguage(), int(ScriptLang::DE));
  EXPECT_EQ(root->openMenu(), sub);
  ASSERT_EQ(root->stackDepth(), 1u);
  EXPECT_EQ(root->coveredMenu(0), main);
  EXPECT_EQ(main->selection(), 2u);
  EXPECT_EQ(main->slot(1).handle->text[0], "Deutsch#a|b|c");
  EXPECT_NE(sub->slot(0).handle, nullptr);

  // A language without a menu script keeps everything as it was.
  skarda::DaedalusVm* vm = root->menuVm();
  LogCapture log;
  // No Scripts_PL folder was written, so the load fails; the machine, language and texts of the
  // German script have to survive it.
  Morrak::settingsSetI("GAME", "language", int(ScriptLang::PL));
  EXPECT_EQ(root->menuVm(), vm);
  EXPECT_EQ(root->menuLanguage(), int(ScriptLang::DE));
  EXPECT_EQ(main->slot(1).handle->text[0], "Deutsch#a|b|c");
  bool logged = false;
  for (const LogCapture::Line& l : log.lines())
    logged |= l.mode == Vantor::Log::Error && l.text.find("language 2") != std::string::npos;
  EXPECT_TRUE(logged);
  EXPECT_TRUE(root->isActive());
}

}  // namespace
