/*
 * Exercises Menu end to end: declarator trees, item buttons, panel placement, hover, closing and a
 * Button's attached menu. Menu::exec blocks in a nested event loop, so tests queue steps in a
 * ScriptedInput before calling it; the steps run while the menu is open, sample its state through
 * MenuTestAccess and finally close it with a press or click. Results gathered by the steps are
 * checked after exec returns. The MenuWindow fixture supplies the window, two recording widgets
 * and the handler log that the checks read.
 */
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/system/application.h>
#include <Vantor/ui/controls/button.h>
#include <Vantor/ui/controls/listview.h>
#include <Vantor/ui/controls/menu.h>
#include <Vantor/ui/event.h>
#include <vantor_kit/fakeclock.h>
#include <vantor_kit/recordingpaintdevice.h>
#include <vantor_kit/recordingwidget.h>
#include <vantor_kit/scriptedinput.h>
#include <vantor_kit/widgetfixtures.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../api/recordingwindowtest.h"
#include "widgetaccess.h"

namespace Vantor {

// overlay() is null while no menu is shown, so the tests use it as the open or closed flag.
struct MenuTestAccess {
  static UiOverlay* overlay(Menu& m) { return m.overlay; }
  // Entry 0 is the root panel and entry 1 the sub menu beside it. An entry's widget can be null,
  // so a level is open only if the entry exists and has a widget.
  static const std::vector<Menu::MPanel>& panels(Menu& m) { return m.panels; }
};

}  // namespace Vantor

using namespace Vantor;
using vantor_kit::RecordingWidget;
using vantor_kit::RecordingWindow;
using vantor_kit::ScriptedInput;
using vantor_kit::SystemDispatch;

namespace {

// Receives item activations in order. Items are bound to its address, so it must outlive every
// menu built from it.
struct Activations {
  std::vector<std::string> log;
  void alpha() { log.push_back("alpha"); }
  void gamma() { log.push_back("gamma"); }
  void b2() { log.push_back("b2"); }
};

// Builds the tree the tests share: Alpha, Beta with children B1 and B2, and Gamma. Beta and B1
// have no handler, so they leave nothing in the log.
Menu::Declarator sample(Activations& a) {
  Menu::Declarator d;
  // The subscript hangs its declarator under the item added last, here Beta; the item() call after
  // it continues at the top level.
  d.item("Alpha", "Ctrl+A", &a, &Activations::alpha)
      .item("Beta")[Menu::Declarator().item("B1").item("B2", "", &a, &Activations::b2)]
      .item("Gamma", "", &a, &Activations::gamma);
  return d;
}

TEST(MenuDeclarator, BuildsTreesFromNarrowAndWideTexts) {
  Activations a;
  Menu::Declarator d = sample(a);
  ASSERT_EQ(d.items.size(), 3u);
  EXPECT_EQ(d.items[0].text, "Alpha");
  EXPECT_EQ(d.items[0].text2, "Ctrl+A");
  ASSERT_EQ(d.items[1].items.items.size(), 2u);
  EXPECT_EQ(d.items[1].items.items[1].text, "B2");
  // Fires the nested item without any menu, which shows that its binding survived both the nesting
  // and the return from sample().
  d.items[1].items.items[1].activated();
  EXPECT_EQ(a.log, std::vector<std::string>{"b2"});

  Menu::Declarator w;
  // Wide texts are stored as UTF-8: U+00C4 becomes the two bytes c3 84, and the surrogate pair of
  // U+1F600 becomes the four bytes f0 9f 98 80.
  w.item(u"\u00c4pfel", std::u16string(u"\U0001F600")).item(std::string("plain"), std::u16string(u"x"));
  EXPECT_EQ(w.items[0].text, "\xc3\x84pfel");
  EXPECT_EQ(w.items[0].text2, "\xf0\x9f\x98\x80");
  EXPECT_EQ(w.items[1].text, "plain");
  EXPECT_EQ(w.items[1].text2, "x");
  Menu::Declarator empty;
  // With no item added yet there is nothing to attach the sub menu to, so the subscript throws.
  EXPECT_THROW(empty[Menu::Declarator().item("orphan")], std::logic_error);
}

TEST(MenuItemButton, PaintsTheMenuElementsAndKeepsItsHintForTheSecondText) {
  std::vector<vantor_kit::DrawCall> draws;
  vantor_kit::RecordingPaintDevice dev;
  TextureAtlas atlas;
  Menu::Declarator sub;
  // The button refers to the declarator instead of copying it, as the address check below shows,
  // so sub has to outlive b.
  Menu::ItemButton b(sub);
  EXPECT_EQ(&b.subMenu(), &sub);
  EXPECT_EQ(b.sizePolicy().typeH, Preferred);
  EXPECT_EQ(b.sizePolicy().typeV, Fixed);
  b.setStyle(new vantor_kit::RecordingStyle(&draws));
  b.setText("title");
  b.resize(100, 27);
  const Size hint = b.sizeHint();
  // setText and resize may have asked for a repaint. Clearing the flag here means the check below
  // sees only what the extra text and font setters do.
  WidgetTestAccess::clearUpdate(b);
  b.setExtraText("second");
  b.setExtraFont(Font());
  b.setExtraText(std::string("second"));
  EXPECT_FALSE(b.needToUpdate());
  EXPECT_EQ(b.sizeHint(), hint);
  // The target is 800 x 600, yet the draws are expected in the button's own coordinates, 0, 0, 100
  // x 27.
  PaintEvent e(dev, atlas, 800, 600);
  WidgetTestAccess::paint(b, e);
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].what, "button");
  EXPECT_EQ(draws[0].element, Style::E_MenuItemBackground);
  EXPECT_EQ(draws[1].textElement, Style::TE_MenuText1);
  EXPECT_EQ(draws[1].text, "title");
  EXPECT_EQ(draws[2].textElement, Style::TE_MenuText2);
  EXPECT_EQ(draws[2].text, "second");
  for (const auto& d : draws) EXPECT_EQ(d.rect, Rect(0, 0, 100, 27));
}

// Counts its deaths and can refuse to build panels.
struct TestMenu : Menu {
  TestMenu(Declarator&& d, int* deaths = nullptr) : Menu(std::move(d)), deaths(deaths) {}
  ~TestMenu() override {
    // The count lives outside the menu so that it can still be read after the menu is destroyed.
    if (deaths != nullptr) ++*deaths;
  }
  int* deaths;
  // When set, the panel factory returns null and exec gives up with -1.
  bool refuse = false;
  // Number of createItem calls. Opening the root panel of sample() alone makes it 3.
  int items   = 0;
  std::string disable;

 protected:
  Widget* createDropList(Widget& owner, bool align, const std::vector<Item>& it) override {
    if (refuse) return nullptr;
    return Menu::createDropList(owner, align, it);
  }
  Widget* createItem(const Item& decl) override {
    ++items;
    Widget* w = Menu::createItem(decl);
    // Disabled after the base class has built it but before the caller gets it. The match is by
    // text, so items with equal texts are disabled together.
    if (decl.text == disable) w->setEnabled(false);
    return w;
  }
};

// A 1000 x 800 window with the owner (a recording widget) at (100, 100), 120 x 30, and another
// recording widget below the menu's place. Item buttons of the empty default font are 27 x 27,
// 2 apart: the root panel of three items is 85 high.
struct MenuWindow : RecordingWindowTest {
  void SetUp() override {
    RecordingWindowTest::SetUp();
    // A skipped or failed base set-up may leave no usable window, so the widgets are not added.
    if (IsSkipped() || HasFatalFailure()) return;
    owner = &win->addWidget(new RecordingWidget());
    owner->setGeometry(100, 100, 120, 30);
    other = &win->addWidget(new RecordingWidget());
    other->setGeometry(600, 500, 100, 100);
    // Guards against a hang: if the steps end while the menu is still open, the test fails, and a
    // press far from the panels lets exec return.
    script.onExhausted = [this] {
      ADD_FAILURE() << "the script ran out with the menu still open";
      SystemDispatch::press(*win, 990, 790);
    };
  }
  void TearDown() override {
    // Stopped before the base class tears down, because the queued steps and onExhausted use the
    // window.
    script.stop();
    RecordingWindowTest::TearDown();
  }
  // Press and release together activate an item. Closing the menu from outside needs only the
  // press.
  void click(int x, int y) {
    SystemDispatch::press(*win, x, y);
    SystemDispatch::release(*win, x, y);
  }
  // Gives an empty Rect for a level that is not open, so a missing panel shows up as a failed
  // comparison and not as a crash.
  Rect panel(Menu& m, std::size_t level) {
    const auto& p = MenuTestAccess::panels(m);
    if (level >= p.size() || p[level].widget == nullptr) return Rect();
    return p[level].widget->rect();
  }

  vantor_kit::FakeClock clock{800000};
  // Both are set in SetUp and stay null when it returns early.
  RecordingWidget* owner = nullptr;
  RecordingWidget* other = nullptr;
  ScriptedInput script;
  Activations acts;
};

TEST_F(MenuWindow, OpensBelowTheOwnerAtLeastAsWideAndClosesOnAnItemClick) {
  TestMenu m(sample(acts));
  Rect root, wide;
  // The pointer is first parked at (900, 700), off the panel, so no item is hovered when the
  // geometry is read. Gamma is the third item and starts at 130 + 2 * 29 = 188; the click lands 10
  // pixels inside it.
  script.then([&] { SystemDispatch::move(*win, 900, 700); }).then([&] { root = panel(m, 0); }).then([&] {
    click(110, 130 + 2 * 29 + 10);
  });  // Gamma
  script.start();
  EXPECT_EQ(m.exec(*owner), 0);
  // Directly under the owner, whose bottom is 100 + 30 = 130. The owner's width of 120 wins over
  // the 27 pixels the items need.
  EXPECT_EQ(root, Rect(100, 130, 120, 85));
  EXPECT_EQ(acts.log, std::vector<std::string>{"gamma"});
  EXPECT_EQ(MenuTestAccess::overlay(m), nullptr);
  EXPECT_EQ(m.declarator().items[1].items.level, 1u);  // numbered by exec
  win->calls.clear();
  click(990, 790);  // nothing of the menu is left to take it
  EXPECT_EQ(win->callsOf("mouseDown").size(), 1u);

  // The minimum width wins over a narrower list and owner.
  ScriptedInput again;
  // The widest of three decides: 300 here, against 120 for the owner and 27 for the items.
  m.setMinimumWidth(300);
  again.then([&] { SystemDispatch::move(*win, 900, 700); }).then([&] { wide = panel(m, 0); }).then([&] {
    click(990, 790);
  });
  again.start();
  EXPECT_EQ(m.exec(*owner), 0);
  again.stop();
  EXPECT_EQ(wide, Rect(100, 130, 300, 85));
}

TEST_F(MenuWindow, HoverOpensSubMenusToTheRightAndClosesDeeperOnes) {
  TestMenu m(sample(acts));
  Rect sub;
  // 9 matches neither expected count, so a step that never ran fails the check.
  std::size_t afterAlpha = 9, afterBeta = 9;
  // Item tops are 130, 159 and 188, so y = 140 hovers Alpha and y = 170 hovers Beta. The overlay
  // holds one widget per open panel, which makes widgetsCount() the depth of the open menu.
  script.then([&] { SystemDispatch::move(*win, 900, 700); })
      .then([&] { SystemDispatch::move(*win, 110, 170); })  // Beta
      .then([&] { sub = panel(m, 1); })
      .then([&] { SystemDispatch::move(*win, 110, 140); })  // Alpha: no sub-items, only closes
      .then([&] { afterAlpha = MenuTestAccess::overlay(m)->widgetsCount(); })
      .then([&] { SystemDispatch::move(*win, 110, 170); })
      .then([&] { afterBeta = MenuTestAccess::overlay(m)->widgetsCount(); })
      .then([&] { SystemDispatch::move(*win, 230, 159 + 29 + 10); })  // B2
      .then([&] { click(230, 159 + 29 + 10); });
  script.start();
  EXPECT_EQ(m.exec(*owner), 0);
  // x is the root's right edge, 100 + 120, and y is Beta's top, 130 + 29. Two items give the
  // height 2 * 27 + 2 = 56.
  EXPECT_EQ(sub, Rect(220, 159, 27, 56));  // level with Beta, right of the root panel
  EXPECT_EQ(afterAlpha, 1u);
  EXPECT_EQ(afterBeta, 2u);
  EXPECT_EQ(acts.log, std::vector<std::string>{"b2"});
}

TEST_F(MenuWindow, ASubMenuIsEnabledExactlyWhenItsItemIs) {
  for (bool disabled : {false, true}) {
    TestMenu m(sample(acts));
    if (disabled) m.disable = "Beta";
    // Starts at the expected value, so a sub menu that never opened is reported by the opened flag
    // alone.
    bool enabled = !disabled;
    bool opened  = false;
    ScriptedInput s;
    s.then([&] { SystemDispatch::move(*win, 900, 700); })
        .then([&] { SystemDispatch::move(*win, 110, 170); })
        .then([&] {
          const auto& p = MenuTestAccess::panels(m);
          opened        = p.size() > 1 && p[1].widget != nullptr;
          if (opened) enabled = p[1].widget->isEnabled();
        })
        .then([&] { SystemDispatch::press(*win, 990, 790); });
    s.start();
    EXPECT_EQ(m.exec(*owner), 0);
    s.stop();
    // Hovering opens the sub menu even when Beta is disabled; only the enabled state of the panel
    // differs.
    EXPECT_TRUE(opened) << disabled;
    EXPECT_EQ(enabled, !disabled);
  }
}

TEST_F(MenuWindow, TheOverlayTakesTheOwnersStyleAndPanelsPaintAsMenus) {
  std::vector<vantor_kit::DrawCall> draws;
  owner->setStyle(new vantor_kit::RecordingStyle(&draws));
  TestMenu m(sample(acts));
  const Style* got = nullptr;
  std::vector<vantor_kit::DrawCall> panelDraws;
  script.then([&] { SystemDispatch::move(*win, 900, 700); })
      .then([&] {
        got = &MenuTestAccess::overlay(m)->style();
        vantor_kit::RecordingPaintDevice dev;
        TextureAtlas atlas;
        PaintEvent e(dev, atlas, 1000, 800);
        // Drops what the window has painted so far. Only the explicit paint below is then
        // recorded, and it is copied at once because later repaints would add to draws.
        draws.clear();
        WidgetTestAccess::paint(*MenuTestAccess::panels(m)[0].widget, e);
        panelDraws = draws;
      })
      .then([&] { SystemDispatch::press(*win, 990, 790); });
  script.start();
  EXPECT_EQ(m.exec(*owner), 0);
  // Compared by address: the overlay uses the owner's style object itself, not an equal one.
  EXPECT_EQ(got, &owner->style());
  ASSERT_FALSE(panelDraws.empty());
  // The panel's background has to come first, otherwise it would cover the items.
  EXPECT_EQ(panelDraws[0].what, "panel");
  EXPECT_EQ(panelDraws[0].element, Style::E_MenuBackground);
  EXPECT_EQ(panelDraws[0].rect, Rect(0, 0, 120, 85));
  int itemBackgrounds = 0;
  for (const auto& d : panelDraws) itemBackgrounds += d.element == Style::E_MenuItemBackground;
  EXPECT_EQ(itemBackgrounds, 3);
}

// Once the application stops, exec shows the menu, leaves at once and takes it away. The end of
// the loop is for good, so it runs in a process of its own.
TEST(MenuStopped, ExecReturnsAtOnceWhenTheApplicationNoLongerRuns) {
  VANTOR_REQUIRE_DISPLAY();
  // In this style the child process runs the test binary afresh up to the death test instead of
  // continuing from a bare fork, which matters once threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child reports through its exit code, 0 only if exec returned 0, the three root items were
  // built and the overlay is gone again. Expectations failing inside the child would not reach the
  // parent.
  EXPECT_EXIT(
      {
        RecordingWindow w;
        SystemApi::exit();
        Widget owner;
        Activations a;
        TestMenu m(sample(a));
        const int result = m.exec(owner);
        std::exit(result == 0 && m.items == 3 && MenuTestAccess::overlay(m) == nullptr ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(MenuWindow, PressesOutsideCloseAndOnlyThoseOnTheOwnerAreConsumed) {
  for (bool onOwner : {true, false}) {
    TestMenu m(sample(acts));
    owner->calls.clear();
    other->calls.clear();
    bool openAfterKey = false;
    ScriptedInput s;
    // (650, 550) lies over the other widget. The overlay takes the move, so that widget must
    // record none.
    s.then([&] { SystemDispatch::move(*win, 650, 550); })
        .then([&] {
          SystemDispatch::key(*win, Event::K_ESCAPE, 9);
          SystemDispatch::key(*win, Event::K_ESCAPE, 9, false);
        })
        .then([&] { openAfterKey = MenuTestAccess::overlay(m) != nullptr; })
        .then([&] {
          if (onOwner)
            SystemDispatch::press(*win, 150, 110);
          else
            SystemDispatch::press(*win, 650, 550);
        });
    // Only lets exec return; the exhausted() check below is what reports a menu that failed to
    // close.
    s.onExhausted = [&] { SystemDispatch::press(*win, 990, 790); };
    s.start();
    EXPECT_EQ(m.exec(*owner), 0);
    s.stop();
    EXPECT_TRUE(openAfterKey) << "no key closes the menu";
    EXPECT_FALSE(s.exhausted());
    // Zero in both rounds: a press on the owner closes the menu and is swallowed, so it cannot
    // reopen the menu, while the other press goes to the widget under it.
    EXPECT_EQ(owner->callsOf("mouseDown").size(), 0u) << onOwner;
    EXPECT_EQ(other->callsOf("mouseDown").size(), onOwner ? 0u : 1u) << onOwner;
    EXPECT_EQ(other->callsOf("mouseMove").size(), 0u) << "moves over the menu are taken";
    EXPECT_TRUE(acts.log.empty());
  }
}

TEST_F(MenuWindow, PanelsStayInsideTheWindow) {
  struct Case {
    const char* what;
    Rect owner;
    int items;
    Rect panel;
  };
  // A panel that does not fit is shifted before it is cut. An owner bottom of 810 moves the panel
  // up to 715, and a right end of 1070 moves it left to 880. Forty items need 40 * 27 + 39 * 2 =
  // 1158 pixels, so that panel starts at 0 and takes the full 800.
  const Case cases[] = {
      {"crossing the bottom", {100, 780, 120, 30}, 3, {100, 800 - 85, 120, 85}},
      {"crossing the right edge", {950, 100, 120, 30}, 3, {1000 - 120, 130, 120, 85}},
      {"taller than the window", {100, 100, 120, 30}, 40, {100, 0, 120, 800}},
  };
  for (const Case& c : cases) {
    owner->setGeometry(c.owner.x, c.owner.y, c.owner.w, c.owner.h);
    Menu::Declarator d;
    for (int i = 0; i < c.items; ++i) d.item("x");
    TestMenu m(std::move(d));
    Rect got;
    ScriptedInput s;
    s.then([&] { SystemDispatch::move(*win, 5, 5); }).then([&] { got = panel(m, 0); }).then([&] {
      // x = 2 is left of the expected panels, so the press counts as outside in each case.
      SystemDispatch::press(*win, 2, 790);
    });
    s.start();
    EXPECT_EQ(m.exec(*owner), 0) << c.what;
    s.stop();
    EXPECT_EQ(got, c.panel) << c.what;
  }
}

TEST_F(MenuWindow, NoPanelMeansNothingOpens) {
  TestMenu m(sample(acts));
  m.refuse = true;
  // -1 tells a menu that never opened from one that was shown and closed, which gives 0.
  EXPECT_EQ(m.exec(*owner), -1);
  EXPECT_EQ(MenuTestAccess::overlay(m), nullptr);
  win->calls.clear();
  click(990, 790);
  // The press reaches the window itself, so no overlay was left lying over it.
  EXPECT_EQ(win->callsOf("mouseDown").size(), 1u);
}

// The built-in style reaches the overlay when no style is set anywhere (ASan checks its count).
TEST_F(MenuWindow, ASecondExecFromInsideTheLoopReplacesTheFirstOverlay) {
  TestMenu m(sample(acts));
  // Only compared with null afterwards, never dereferenced, since the second exec replaces that
  // overlay.
  UiOverlay* first = nullptr;
  int inner        = 99;
  ScriptedInput s;
  // This step runs inside the outer exec. The inner exec opens the menu anew and returns once its
  // own script clicks Alpha; the outer loop then ends too, without further steps.
  s.then([&] { first = MenuTestAccess::overlay(m); }).then([&] {
    ScriptedInput closer;
    closer.then([&] { SystemDispatch::move(*win, 5, 5); }).then([&] { click(110, 140); });
    closer.start();
    inner = m.exec(*owner);
  });
  s.start();
  EXPECT_EQ(m.exec(*owner), 0);
  s.stop();
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(inner, 0);
  EXPECT_EQ(acts.log, std::vector<std::string>{"alpha"});
  EXPECT_EQ(MenuTestAccess::overlay(m), nullptr);
}

// An item's handler that opens the same menu again runs while its own click is dispatched.
TEST_F(MenuWindow, AnActivatedHandlerMayExecTheMenuAgain) {
  // The first activation raises depth to 1 and opens the menu again from inside the handler. The
  // click in that second menu raises it to 2 and returns at once, which ends the recursion.
  struct Again {
    Menu* m              = nullptr;
    Widget* owner        = nullptr;
    RecordingWindow* win = nullptr;
    int depth            = 0;
    void run() {
      if (++depth > 1) return;
      ScriptedInput closer;
      closer.then([&] { SystemDispatch::move(*win, 5, 5); }).then([&] { click(); });
      closer.start();
      m->exec(*owner);
    }
    void click() {
      SystemDispatch::press(*win, 110, 140);
      SystemDispatch::release(*win, 110, 140);
    }
  } again;
  Menu::Declarator d;
  // The binding needs only the address of again; its pointers are filled in below, before exec can
  // call run().
  d.item("Again", "", &again, &Again::run);
  TestMenu m(std::move(d));
  again.m     = &m;
  again.owner = owner;
  again.win   = win.get();
  script.then([&] { SystemDispatch::move(*win, 5, 5); }).then([&] { again.click(); });
  script.start();
  EXPECT_EQ(m.exec(*owner), 0);
  EXPECT_EQ(again.depth, 2);
  EXPECT_EQ(MenuTestAccess::overlay(m), nullptr);
}

TEST(ButtonMenu, TheButtonOwnsItsMenu) {
  int deaths = 0;
  {
    Button b;
    auto* first = new TestMenu(Menu::Declarator(), &deaths);
    // The button takes ownership: replacing the menu deletes the old one, and destroying the
    // button deletes the current one.
    b.setMenu(first);
    EXPECT_EQ(b.menu(), first);
    b.setMenu(first);  // the same: kept
    EXPECT_EQ(deaths, 0);
    b.setMenu(new TestMenu(Menu::Declarator(), &deaths));
    EXPECT_EQ(deaths, 1);
  }
  EXPECT_EQ(deaths, 2);
}

// The script adds its own "menu" entry to the same log, so the log also shows whether a signal
// came before or after the menu opened.
struct ButtonListener {
  std::vector<std::string> log;
  Button* b = nullptr;
  void click() { log.push_back("click"); }
  void checked(bool v) { log.push_back(v ? "checked" : "unchecked"); }
};

TEST_F(MenuWindow, ARightClickShowsTheButtonsMenuPressedAndWithoutAClick) {
  for (bool checkable : {false, true}) {
    auto* b = &win->addWidget(new Button());
    b->setGeometry(300, 300, 80, 30);
    if (checkable) b->setButtonType(Button::T_CheckableButton);
    ButtonListener l;
    b->onClick.bind(&l, &ButtonListener::click);
    b->onChecked.bind(&l, &ButtonListener::checked);
    b->setMenu(new TestMenu(sample(acts)));
    bool pressedWhileOpen = false;
    ScriptedInput s;
    // The right press below does not return until the menu closes, so this step runs in the middle
    // of it, while the button is still held down.
    s.then([&] {
      l.log.push_back("menu");
      pressedWhileOpen = b->isPressed();
      SystemDispatch::press(*win, 990, 790);
    });
    s.start();
    SystemDispatch::press(*win, 310, 310, Event::ButtonRight);
    SystemDispatch::release(*win, 310, 310, Event::ButtonRight);
    s.stop();
    EXPECT_TRUE(pressedWhileOpen) << checkable;
    EXPECT_FALSE(b->isPressed()) << checkable;
    // A checkable button toggles before its menu opens. Neither kind reports a click.
    EXPECT_EQ(l.log,
              checkable ? (std::vector<std::string>{"checked", "menu"}) : (std::vector<std::string>{"menu"}));
    // Removes the button from the window, so the next round starts with only the fixture's
    // widgets.
    delete b;
  }
}

TEST_F(MenuWindow, RemovingTheButtonFromInsideItsMenuTouchesNothingFreed) {
  for (bool later : {true, false}) {
    auto* b = &win->addWidget(new Button());
    b->setGeometry(300, 300, 80, 30);
    int deaths = 0;
    b->setMenu(new TestMenu(sample(acts), &deaths));
    ScriptedInput s;
    // Destroys the button, and with it the menu, while the menu's own loop is still on the stack,
    // either deferred or at once.
    s.then([&] {
      if (later)
        b->deleteLater();
      else
        delete b;
    });
    // Closes a menu that is still open after the step, as may happen when the deletion is
    // deferred.
    s.onExhausted = [&] { SystemDispatch::press(*win, 990, 790); };
    s.start();
    SystemDispatch::press(*win, 310, 310, Event::ButtonRight);
    SystemDispatch::release(*win, 310, 310, Event::ButtonRight);
    s.stop();
    // Exactly one death in both rounds: the menu goes with its button and is not deleted twice.
    // The two widgets left are owner and other.
    EXPECT_EQ(deaths, 1) << later;
    EXPECT_EQ(win->widgetsCount(), 2u) << later;
  }
}

}  // namespace
