/*
 * Sends input events to the main window through a probe and checks where each one ends up: in an
 * open screen, in the player control, or in a window action such as a menu, a screenshot or a save
 * request. The tests bring the window into a known state, call a handler, and read the result back
 * from the probe, the screens or the game object. Two pieces of state link the calls: uiKeyUp
 * holds the widget that took the last key press and so decides where the release goes, and mouseP
 * holds the mouse buttons that are down. Some tests write both directly, to start in the middle of
 * a press and release sequence.
 */
#include "mainwindowfixture.h"

#include <Vantor/formats/pixmap.h>
#include <Vantor/system/systemapi.h>

#include <filesystem>
#include <string>

namespace {

using mainwindowfixture::MainWindowTest;
using Vantor::Event;

// A key the bindings translate into the action.
Event::KeyType keyFor(const KeyCodec& keys, KeyCodec::Action a) {
  // Scans upward and returns at the first match, so with several keys bound to one action the
  // lowest key code wins. Asking the codec keeps the tests independent of which keys are bound.
  for (int k = 1; k < Event::K_Last; ++k) {
    const Vantor::KeyEvent e(Event::KeyType(k), Event::M_NoModifier, Event::KeyDown);
    if (keys.tr(e) == a) return Event::KeyType(k);
  }
  // ADD_FAILURE marks the test as failed but does not stop it, so the caller goes on with K_NoKey.
  ADD_FAILURE() << "no key for action " << int(a);
  return Event::K_NoKey;
}

// Which screen takes a key press with the others open, and what reaches the player control.
TEST_F(MainWindowTest, KeyPressesGoToTheTopmostOpenScreen) {
  open();
  // The player and a character to talk to.
  stageGame();
  // An open menu takes the key before a dialogue does, so one left open here would spoil the rows
  // that expect another taker.
  probe->closeMenus();
  const Event::KeyType fwd = keyFor(probe->keys(), KeyCodec::Forward);
  // A key the dialogue window has no use for, and the action it has.
  const Event::KeyType turn = keyFor(probe->keys(), KeyCodec::RotateL);
  // Adds a new character on each call, so no row depends on a partner whose dialogue an earlier
  // row has closed.
  const auto talk           = [this] { startDialogue(addCharacter({100, 0, 0})); };
  // One row of the table. The stage step is a std::function because some rows capture the talk
  // helper; taker captures nothing and fits a plain function pointer. A null taker means that no
  // screen wants the key and the player control gets it.
  struct Case {
    const char* what;
    std::function<void(MainWindowProbe&)> stage;
    Vantor::Widget* (*taker)(MainWindowProbe&);
    Event::KeyType k = Event::K_NoKey;  // the forward key unless named
  };
  const Case cases[] = {
      {"nothing open", [](auto&) {}, [](auto&) -> Vantor::Widget* { return nullptr; }},
      {"video over menu",
       [](auto& p) {
         p.video().pushVideo("A.BIK");
         p.menu().setMenu("MENU_X");
       },
       [](auto& p) -> Vantor::Widget* { return &p.video(); }},
      {"menu over dialogue",
       [&](auto& p) {
         p.menu().setMenu("MENU_X");
         talk();
       },
       [](auto& p) -> Vantor::Widget* { return &p.menu(); }},
      {"document over dialogue: the document has no use for the key",
       [&](auto& p) {
         p.document().show(DocumentMenu::Show());
         talk();
       },
       [](auto& p) -> Vantor::Widget* { return &p.dialogs(); }},
      {"chapter screen over document",
       [](auto& p) {
         p.document().show(DocumentMenu::Show());
         ChapterScreen::Show s;
         s.time = 1000;
         p.chapter().show(s);
       },
       [](auto& p) -> Vantor::Widget* { return &p.chapter(); }, Event::K_ESCAPE},
      // Forward moves the selection among the choices.
      {"dialogue that takes the key", [&](auto&) { talk(); },
       [](auto& p) -> Vantor::Widget* { return &p.dialogs(); }},
      {"dialogue that ignores it", [&](auto&) { talk(); }, [](auto&) -> Vantor::Widget* { return nullptr; }, turn},
      // The inventory moves its selection with the turning keys.
      {"inventory open over a dialogue",
       [&](auto& p) {
         talk();
         p.inventory().open(*morrak->player());
       },
       [](auto& p) -> Vantor::Widget* { return &p.inventory(); }, turn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.stage(*probe);
    // The console is the expected taker in no row, so it serves as a marker: keyDown has to
    // overwrite it, with null as well as with a widget, for the check below to pass.
    probe->uiKeyUp()         = &probe->console();
    Vantor::Widget* taker    = c.taker(*probe);
    auto e                   = key(c.k == Event::K_NoKey ? fwd : c.k);
    const KeyCodec::Action a = probe->keys().tr(e);
    probe->keyDown(e);
    EXPECT_EQ(probe->uiKeyUp(), taker);
    // The press lands in exactly one place: the action is held in the player control only if no
    // widget took the key.
    EXPECT_EQ(probe->player().isPressed(a), taker == nullptr);
    EXPECT_TRUE(e.isAccepted());
    // Back to nothing open.
    probe->player().clearInput();
    while (probe->video().isActive()) probe->video().tick();
    // These closes run after every row, including for screens the row never opened, so that
    // nothing carries over into the next one.
    probe->closeMenus();
    probe->document().close();
    probe->chapter().close();
    probe->dialogs().close();
    probe->inventory().close();
  }
}

// Follows one key through press, repeat and release, first with a menu as the taker and then with
// the player control.
TEST_F(MainWindowTest, RepeatsAndReleasesFollowTheScreenThatTookThePress) {
  open();
  probe->closeMenus();
  const Event::KeyType fwd = keyFor(probe->keys(), KeyCodec::Forward);

  // A press the menu took: its release ends there, even once the menu has closed.
  probe->menu().setMenu("MENU_X");
  auto down = key(fwd);
  probe->keyDown(down);
  ASSERT_EQ(probe->uiKeyUp(), &probe->menu());
  probe->closeMenus();
  // The menu kept the press from the player control, so the action is set by hand here. If the
  // release leaked through, it would clear the action and the check below would notice.
  probe->player().onKeyPressed(KeyCodec::Forward, fwd, KeyCodec::Primary);
  auto up = key(fwd, Event::KeyUp);
  probe->keyUp(up);
  EXPECT_TRUE(probe->player().isPressed(KeyCodec::Forward)) << "the player control saw the release";

  // The player control receives no repeats; its release reaches it.
  probe->player().clearInput();
  auto press = key(fwd);
  probe->keyDown(press);
  // Null records that no widget owns the press, which is what sends the release below on to the
  // player control.
  EXPECT_EQ(probe->uiKeyUp(), nullptr);
  auto rep = key(fwd, Event::KeyRepeat);
  probe->keyRepeat(rep);
  EXPECT_TRUE(probe->player().isPressed(KeyCodec::Forward));
  auto rel = key(fwd, Event::KeyUp);
  probe->keyUp(rel);
  EXPECT_FALSE(probe->player().isPressed(KeyCodec::Forward));
}

// Menus open on the release of a key, so each row sends only a KeyUp. Forward is the
// counterexample: it opens no menu and leaves the mouse button state alone.
TEST_F(MainWindowTest, ReleasedMenuKeysOpenTheirMenus) {
  open();
  probe->closeMenus();
  struct Case {
    KeyCodec::Action action;
    std::vector<std::string> menus;
    bool version;
  };
  const Case cases[] = {
      {KeyCodec::Escape, {"MENU_MAIN"}, true},
      {KeyCodec::Log, {"MENU_LOG"}, false},
      {KeyCodec::Status, {"MENU_STATUS"}, false},
      {KeyCodec::Forward, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.action));
    // The previous row may have left a menu and its version line showing, so both are reset before
    // each release.
    probe->closeMenus();
    probe->menu().showVersion(false);
    // With no widget recorded for the press, the window handles the release itself.
    probe->uiKeyUp()                    = nullptr;
    // Set beforehand so that a reset can be seen: it turns false in the rows that open a menu and
    // stays true for Forward.
    probe->mouseP()[Event::ButtonRight] = true;
    const Event::KeyType k              = keyFor(probe->keys(), c.action);
    auto e                              = key(k, Event::KeyUp);
    probe->keyUp(e);
    EXPECT_EQ(probe->menus(), c.menus);
    EXPECT_EQ(probe->menu().hasVersionLine(), c.version);
    EXPECT_EQ(probe->mouseP()[Event::ButtonRight], c.menus.empty()) << "opening a menu drops the buttons";
  }
  // With a player the menu learns of it.
  Npc& pl = stageGame();
  probe->closeMenus();
  auto e = key(keyFor(probe->keys(), KeyCodec::Status), Event::KeyUp);
  probe->keyUp(e);
  EXPECT_EQ(probe->menu().menuPlayer(), &pl);
}

TEST_F(MainWindowTest, InventoryKeyOpensAndClosesOutsideDialogues) {
  open();
  probe->closeMenus();
  Npc& pl                  = stageGame();
  const Event::KeyType inv = keyFor(probe->keys(), KeyCodec::Inventory);
  // Clearing uiKeyUp makes the release look like the end of a press that no screen took.
  const auto release       = [&] {
    probe->uiKeyUp() = nullptr;
    auto e           = key(inv, Event::KeyUp);
    probe->keyUp(e);
  };
  release();
  EXPECT_EQ(probe->inventory().isOpen(), InventoryMenu::State::Equip);
  release();
  EXPECT_EQ(probe->inventory().isOpen(), InventoryMenu::State::Closed);

  // During a dialogue only the action is released.
  startDialogue(addCharacter({100, 0, 0}));
  auto press = key(inv);
  // Records the press under the mapping the codec reports for this key, so that the release refers
  // to the same binding and can clear the action.
  probe->player().onKeyPressed(KeyCodec::Inventory, inv, probe->keys().mapping(press));
  release();
  EXPECT_EQ(probe->inventory().isOpen(), InventoryMenu::State::Closed);
  EXPECT_FALSE(probe->player().isPressed(KeyCodec::Inventory));
  EXPECT_TRUE(probe->dialogs().isActive());
  (void)pl;
}

// Runs each button value through a press and a release, checking both the action it is bound to
// and its entry in mouseP.
TEST_F(MainWindowTest, MouseButtonsAndWheel) {
  open();
  stageGame();
  for (uint8_t b = Event::ButtonNone; b < Event::ButtonLast; ++b) {
    SCOPED_TRACE(int(b));
    Vantor::MouseEvent down(10, 10, Event::MouseButton(b), Event::M_NoModifier, 0, 0, Event::MouseDown);
    probe->mouseDown(down);
    const KeyCodec::Action a = probe->keys().tr(down);
    // Weapon keys and the toggles act at the press instead of being held.
    const bool actsAtOnce = a == KeyCodec::FirstPerson || a == KeyCodec::Walk || a == KeyCodec::Sneak ||
                            (a >= KeyCodec::Weapon && a <= KeyCodec::WeaponMage10);
    EXPECT_EQ(probe->player().isPressed(a), !actsAtOnce) << int(a);
    // Only the buttons below ButtonBack have an entry in mouseP, so the index must be checked
    // before reading.
    if (b < Event::ButtonBack) {
      EXPECT_TRUE(probe->mouseP()[b]);
    }
    Vantor::MouseEvent up(10, 10, Event::MouseButton(b), Event::M_NoModifier, 0, 0, Event::MouseUp);
    probe->mouseUp(up);
    EXPECT_FALSE(probe->player().isPressed(a));
    if (b < Event::ButtonBack) {
      EXPECT_FALSE(probe->mouseP()[b]);
    }
  }
  // The buttons past the middle one have no entry to set: the four stay as they were.
  Vantor::MouseEvent back(10, 10, Event::ButtonForward, Event::M_NoModifier, 0, 0, Event::MouseDown);
  probe->mouseDown(back);
  for (int b = 0; b < Event::ButtonBack; ++b) EXPECT_FALSE(probe->mouseP()[b]);

  Vantor::MouseEvent wheel(10, 10, Event::ButtonNone, Event::M_NoModifier, -120, 0, Event::MouseWheel);
  probe->mouseWheel(wheel);
  EXPECT_FLOAT_EQ(morrak->camera()->zoom(), 0.02f);
}

// dMouse sums the pointer's offsets from the window centre, and only those that should turn the
// view. The steps build on each other: the total reached by the first accepted drag must survive
// the ignored events after it.
TEST_F(MainWindowTest, MouseMovementGathersOnlyWhereItTurnsTheView) {
  open();
  Npc& pl = stageGame();
  window->setFocus(true);
  const int cx = window->w() / 2, cy = window->h() / 2;
  // The pointer is always 10 right of the centre and 4 above it, so an accepted event adds (10,
  // -4).
  const auto move = [&](bool drag) {
    Vantor::MouseEvent e(cx + 10, cy - 4, Event::ButtonNone, Event::M_NoModifier, 0, 0,
                         drag ? Event::MouseDrag : Event::MouseMove);
    if (drag)
      probe->mouseDrag(e);
    else
      probe->mouseMove(e);
  };
  // In a window, moving does not turn the view; dragging with the left button does.
  move(false);
  EXPECT_EQ(probe->dMouse(), Vantor::Point());
  move(true);
  EXPECT_EQ(probe->dMouse(), Vantor::Point()) << "a drag without the left button in a window";
  probe->mouseP()[Event::ButtonLeft] = true;
  move(true);
  EXPECT_EQ(probe->dMouse(), Vantor::Point(10, -4));
  // ...unless a character is in focus.
  probe->player().setFocus(Focus(pl));
  move(true);
  // Had this drag counted as well, the sum would be (20, -8).
  EXPECT_EQ(probe->dMouse(), Vantor::Point(10, -4));
  // At the centre nothing moved.
  probe->player().clearFocus();
  Vantor::MouseEvent centre(cx, cy, Event::ButtonNone, Event::M_NoModifier, 0, 0, Event::MouseDrag);
  probe->mouseDrag(centre);
  EXPECT_EQ(probe->dMouse(), Vantor::Point(10, -4));
  // Gaining the focus starts over.
  Vantor::FocusEvent in(true, Event::UnknownReason);
  probe->focus(in);
  EXPECT_EQ(probe->dMouse(), Vantor::Point());
}

TEST_F(MainWindowTest, F11WritesAScreenshotOfTheRenderSize) {
  open();
  probe->closeMenus();
  // A picture left by an earlier run would satisfy the exists check even if F11 wrote nothing.
  // Removing a file that is not there is no error.
  std::filesystem::remove("dbg.png");
  auto e = key(Event::K_F11);
  probe->keyDown(e);
  // Stops the test here if there is no file, since the size checks below need a picture to load.
  ASSERT_TRUE(std::filesystem::exists("dbg.png"));
  const Vantor::Pixmap pm("dbg.png");
  EXPECT_EQ(pm.w(), probe->renderer().width());
  EXPECT_EQ(pm.h(), probe->renderer().height());
}

// Records the save and load requests the keys make.
struct Requests {
  std::vector<std::string> saves, loads;
  // Copies the slot name into a string, because the view need not stay valid after the call. The
  // second argument is not recorded.
  void save(std::string_view slot, std::string_view) { saves.emplace_back(slot); }
  void load(std::string_view slot) { loads.emplace_back(slot); }
};

// The number passed to onDevKey is that of the function key. The steps share the camera mode, the
// runtime mode and the recorded requests, so their order matters.
TEST_F(MainWindowTest, DeveloperKeys) {
  open();
  probe->closeMenus();
  Npc& pl     = stageGame();
  Camera& cam = *morrak->camera();
  Requests req;
  morrak->onSaveGame.bind(&req, &Requests::save);
  morrak->onLoadGame.bind(&req, &Requests::load);
  Morrak::settingsSetI("GAME", "useQuickSaveKeys", 1);

  // Without developer mode: no console, camera modes, pause or position.
  Morrak::setDevModeEnabled(false);
  // Keys 3, 5 and 9 are left out because they also work without developer mode and are checked
  // separately.
  for (uint8_t k : {2, 4, 6, 7, 10}) probe->onDevKey(k);
  probe->onDisplayPos();
  EXPECT_EQ(consoleRuns, 0);
  EXPECT_EQ(cam.devMode(), Camera::M_Normal);
  EXPECT_EQ(probe->runtimeMode(), MainWindow::R_Normal);
  EXPECT_EQ(printed(), (std::vector<std::string>{"", "", ""}));
  // ...but F5 and F9 save and load quickly, as the setting allows.
  probe->onDevKey(5);
  EXPECT_EQ(req.saves, (std::vector<std::string>{"save_slot_0.sav"}));
  finishLoad();
  Morrak::settingsSetI("GAME", "useQuickSaveKeys", 0);
  probe->onDevKey(5);
  probe->onDevKey(9);
  // Still the one save from before: with the setting at 0, neither F5 nor F9 produces a request.
  EXPECT_EQ(req.saves.size(), 1u);
  EXPECT_TRUE(req.loads.empty());
  Morrak::settingsSetI("GAME", "useQuickSaveKeys", 1);
  morrak->pushPause();
  probe->onDevKey(9);
  EXPECT_TRUE(req.loads.empty()) << "not while paused";
  morrak->popPause();

  Morrak::setDevModeEnabled(true);
  probe->onDevKey(2);
  EXPECT_EQ(consoleRuns, 1);
  EXPECT_EQ(probe->console().w(), window->w());

  probe->onDevKey(5);
  EXPECT_EQ(cam.devMode(), Camera::M_Freeze);
  probe->onDevKey(4);
  EXPECT_EQ(cam.devMode(), Camera::M_Normal);
  // Any non-null pointer marks an object as being used. This one points to a character, so it must
  // not be used as an Interactive and is cleared again right after the check.
  pl.currentInteract = reinterpret_cast<Interactive*>(&pl);
  probe->onDevKey(6);
  EXPECT_EQ(cam.devMode(), Camera::M_Normal) << "no free flight while using an object";
  pl.currentInteract = nullptr;
  probe->onDevKey(6);
  EXPECT_EQ(cam.devMode(), Camera::M_Free);
  probe->onDevKey(7);
  EXPECT_EQ(cam.devMode(), Camera::M_Pinned);

  // With a dialogue open F5 saves quickly instead of freezing the camera; F6 and F7 do nothing.
  startDialogue(addCharacter({100, 0, 0}));
  probe->onDevKey(5);
  probe->onDevKey(6);
  EXPECT_EQ(cam.devMode(), Camera::M_Pinned);
  // One save from the F5 press without developer mode and one from this press. The F5 that froze
  // the camera added none.
  EXPECT_EQ(req.saves.size(), 2u);
  EXPECT_EQ(morrak->checkLoading(), Morrak::Idle) << "the window saves nothing during a dialogue";
  probe->dialogs().close();

  // F9 toggles the pause, F10 steps only from it.
  probe->onDevKey(10);
  EXPECT_EQ(probe->runtimeMode(), MainWindow::R_Normal);
  // Starting from normal, three presses give suspended, normal, suspended. The odd count leaves
  // the game suspended, which the F10 step below needs.
  const MainWindow::RuntimeMode want[] = {MainWindow::R_Suspended, MainWindow::R_Normal,
                                          MainWindow::R_Suspended};
  for (auto m : want) {
    probe->onDevKey(9);
    EXPECT_EQ(probe->runtimeMode(), m);
  }
  probe->onDevKey(10);
  EXPECT_EQ(probe->runtimeMode(), MainWindow::R_Step);
  // In developer mode F9 only toggles the pause, even though the quick save setting is still on.
  EXPECT_TRUE(req.loads.empty());

  // These values have exact binary forms, so the six printed decimals carry no rounding.
  pl.setPosition(1.5f, -2.f, 3.25f);
  probe->onDisplayPos();
  EXPECT_EQ(printed().back(), "Position: 1.500000/-2.000000/3.250000");

  // F3 switches full-screen in any mode.
  Morrak::setDevModeEnabled(false);
  probe->onDevKey(3);
  EXPECT_TRUE(Vantor::SystemApi::isFullscreen(probe->hwnd()));
  // The second press returns to windowed mode, so the test leaves full-screen off.
  probe->onDevKey(3);
  EXPECT_FALSE(Vantor::SystemApi::isFullscreen(probe->hwnd()));

  // The handlers point at the local req, so they are unbound before it goes out of scope.
  morrak->onSaveGame.ubind(&req, &Requests::save);
  morrak->onLoadGame.ubind(&req, &Requests::load);
}

}  // namespace
