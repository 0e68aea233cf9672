/*
 * Checks which widget of a tree receives a mouse, wheel or key event, in what order widgets are
 * asked, and in whose coordinates they see it. The fixture sends events in root coordinates
 * through one dispatcher, and the children it creates append their name and handler to a shared
 * log that the tests compare as a whole. State carries over between events: the last press and its
 * time, the pressed and hovered widgets and the held keys. Tests therefore advance the fake clock
 * or release keys between steps. The shortcut and deletion tests build a new tree and dispatcher
 * per case instead.
 */
#include <Vantor/system/eventdispatcher.h>
#include <Vantor/ui/event.h>
#include <Vantor/ui/shortcut.h>
#include <vantor_kit/fakeclock.h>
#include <vantor_kit/recordingwidget.h>

#include <gtest/gtest.h>

#include "../ui/widgetaccess.h"

#include <string>
#include <vector>

using namespace Vantor;
using vantor_kit::HandlerCall;
using vantor_kit::RecordingWidget;

namespace {

// A dispatcher over a tree without a native window: root 200 x 200 with children placed by hand.
struct TreeDispatch : ::testing::Test {
  // Declared before root and the dispatcher, so it is in place before they are built and outlives
  // them.
  vantor_kit::FakeClock clock{70000};
  RecordingWidget root;
  EventDispatcher d{root};
  std::vector<std::string> log;

  TreeDispatch() { root.setGeometry(0, 0, 200, 200); }

  // The owner keeps the new widget; the reference is good until someone deletes it. The handler is
  // attached after setGeometry, so placing the child leaves no entry in the log. It stores the
  // name as a bare pointer, which must outlive the widget, as a string literal does.
  RecordingWidget& child(Widget& owner, const char* name, Rect r) {
    auto& c = owner.addWidget(new RecordingWidget);
    c.setGeometry(r);
    c.onCall = [this, name](const HandlerCall& call) {
      log.push_back(std::string(name) + " " + call.handler);
    };
    return c;
  }

  void press(int x, int y, Event::MouseButton b = Event::ButtonLeft) {
    MouseEvent e(x, y, b, Event::M_NoModifier, 0, 0, Event::MouseDown);
    d.dispatchMouseDown(root, e);
  }
  void release(int x, int y, Event::MouseButton b = Event::ButtonLeft) {
    MouseEvent e(x, y, b, Event::M_NoModifier, 0, 0, Event::MouseUp);
    d.dispatchMouseUp(root, e);
  }
  void move(int x, int y) {
    MouseEvent e(x, y, Event::ButtonNone, Event::M_NoModifier, 0, 0, Event::MouseMove);
    d.dispatchMouseMove(root, e);
  }
  void wheel(int x, int y, int delta = 120) {
    MouseEvent e(x, y, Event::ButtonNone, Event::M_NoModifier, delta, 0, Event::MouseWheel);
    d.dispatchMouseWheel(root, e);
  }
  // The scan code ties a release or a repeat to its press, so both calls for one keystroke need
  // the same value.
  bool key(Event::KeyType k, std::uint32_t code, std::uint32_t scan, bool down = true) {
    KeyEvent e(k, code, Event::M_NoModifier, down ? Event::KeyDown : Event::KeyUp);
    if (down)
      d.dispatchKeyDown(root, e, scan);
    else
      d.dispatchKeyUp(root, e, scan);
    return e.isAccepted();
  }
};

TEST_F(TreeDispatch, PressesGoToTheTopmostChildUnderThePointerFirst) {
  auto& under = child(root, "under", Rect(10, 10, 100, 100));
  // Added after "under" and overlapping it from (50, 50) on, so it lies in front there.
  auto& over  = child(root, "over", Rect(50, 50, 100, 100));
  auto& inner = child(over, "inner", Rect(5, 5, 10, 10));
  root.onCall = [this](const HandlerCall& c) { log.push_back("root " + c.handler); };

  press(57, 58);
  EXPECT_EQ(log, (std::vector<std::string>{"inner mouseDown"}));
  // Each level subtracts its own offset: 57 - 50 - 5 = 2, and 58 - 50 - 5 = 3 for y.
  EXPECT_EQ(inner.callsOf("mouseDown")[0].x, 2);
  EXPECT_EQ(inner.callsOf("mouseDown")[0].y, 3);
  release(57, 58);

  // Everyone ignores: the later sibling, then the earlier one, then the owner.
  for (RecordingWidget* w : {&under, &over, &inner, &root}) w->acceptMouse = false;
  log.clear();
  // Long past the double click span, so the next press arrives as a plain mouseDown.
  clock.advance(5000);
  press(60, 60);
  EXPECT_EQ(log, (std::vector<std::string>{"inner mouseDown", "over mouseDown", "under mouseDown",
                                           "root mouseDown"}));
  // The position is translated anew for each widget asked: 60 - 10 = 50 for this one.
  EXPECT_EQ(under.calls.back().x, 50);

  // An invisible widget and its children take nothing.
  log.clear();
  // Accepts again, so only its being invisible can keep the press from it.
  over.acceptMouse = true;
  over.setVisible(false);
  clock.advance(5000);
  press(60, 60);
  EXPECT_EQ(log, (std::vector<std::string>{"under mouseDown", "root mouseDown"}));
}

TEST_F(TreeDispatch, ClickFocusFollowsBitTwoOfThePolicy) {
  struct Case {
    FocusPolicy policy;
    bool focused;
  };
  const Case cases[] = {
      {NoFocus, false}, {TabFocus, false}, {ClickFocus, true}, {StrongFocus, true}, {WheelFocus, true},
  };
  for (const Case& c : cases) {
    auto& w = child(root, "w", Rect(0, 0, 50, 50));
    w.setFocusPolicy(c.policy);
    clock.advance(5000);
    press(5, 5);
    release(5, 5);
    EXPECT_EQ(w.hasFocus(), c.focused) << int(c.policy);
    if (c.focused) {
      const auto f = w.callsOf("focus");
      // One click gives one focus event; a second would mean that focus was set twice.
      ASSERT_EQ(f.size(), 1u);
      EXPECT_EQ(f[0].reason, Event::ClickReason);
    }
    // Removed so that the next case has the spot at (5, 5) to itself.
    delete &w;
  }
}

TEST_F(TreeDispatch, DoubleClicksAreTrackedPerWidget) {
  auto& a = child(root, "a", Rect(0, 0, 50, 50));
  auto& b = child(root, "b", Rect(60, 0, 50, 50));
  press(5, 5);
  release(5, 5);
  // Still within the double click span of the press on a, so only the change of widget makes the
  // next press a plain one.
  clock.advance(500);
  press(65, 5);  // another widget: a plain press
  release(65, 5);
  clock.advance(100);
  // Five pixels beside the previous press but on the same widget and 100 ms later, so it counts as
  // a double click.
  press(70, 5);
  release(70, 5);
  EXPECT_EQ(log, (std::vector<std::string>{"a mouseDown", "a mouseUp", "b mouseDown", "b mouseUp",
                                           "b doubleClick", "b mouseUp"}));
  (void)a;
  (void)b;
}

TEST_F(TreeDispatch, TheReleaseReachesThePressReceiverAtItsOwnCoordinates) {
  auto& btn = child(root, "btn", Rect(50, 60, 20, 20));
  child(root, "other", Rect(0, 0, 40, 40));
  press(55, 65);
  // This point lies over "other", yet the release belongs to btn. Its position is still given
  // relative to btn, so it turns negative: 10 - 50 = -40 and 10 - 60 = -50.
  release(10, 10);
  ASSERT_EQ(log, (std::vector<std::string>{"btn mouseDown", "btn mouseUp"}));
  EXPECT_EQ(btn.callsOf("mouseUp")[0].x, -40);
  EXPECT_EQ(btn.callsOf("mouseUp")[0].y, -50);

  // The receiver deleted between press and release: the release is dropped.
  log.clear();
  clock.advance(5000);
  press(55, 65);
  delete &btn;
  release(55, 65);
  EXPECT_EQ(log, (std::vector<std::string>{"btn mouseDown"}));
}

TEST_F(TreeDispatch, MovingToASiblingLeavesTheOneAndEntersTheOther) {
  auto& a   = child(root, "a", Rect(0, 0, 50, 50));
  auto& b   = child(root, "b", Rect(60, 0, 50, 50));
  auto& inA = child(a, "inA", Rect(10, 10, 10, 10));
  // Only the deepest widget gets the move, but its owners up to root count as being under the
  // mouse as well.
  move(12, 12);
  EXPECT_TRUE(inA.isMouseOver());
  EXPECT_TRUE(a.isMouseOver());
  EXPECT_TRUE(root.isMouseOver());
  log.clear();
  move(70, 20);
  // The move is delivered first, then the old widget is left and the new one entered. The owner a
  // loses its mouse-over state without a mouseLeave call of its own, while root keeps its state
  // because it holds both a and b.
  EXPECT_EQ(log, (std::vector<std::string>{"b mouseMove", "inA mouseLeave", "b mouseEnter"}));
  EXPECT_EQ(inA.calls.back().x, 60);  // relative to inA at (10, 10)
  EXPECT_EQ(inA.calls.back().y, 10);
  EXPECT_EQ(b.calls.back().x, 10);
  EXPECT_FALSE(inA.isMouseOver());
  EXPECT_FALSE(a.isMouseOver());
  EXPECT_TRUE(b.isMouseOver());
  EXPECT_TRUE(root.isMouseOver());
}

TEST_F(TreeDispatch, TheWheelBubblesFromTheDeepestWidgetUntilOneTakesIt) {
  auto& outer       = child(root, "outer", Rect(0, 0, 100, 100));
  auto& inner       = child(outer, "inner", Rect(10, 10, 50, 50));
  inner.acceptMouse = false;
  // The inner widget refuses at 20 - 10 = 10, the outer one accepts at 20, and so root is not
  // asked.
  wheel(20, 20);
  EXPECT_EQ(log, (std::vector<std::string>{"inner mouseWheel", "outer mouseWheel"}));
  EXPECT_EQ(inner.callsOf("mouseWheel")[0].x, 10);
  EXPECT_EQ(outer.callsOf("mouseWheel")[0].x, 20);
  EXPECT_TRUE(root.callsOf("mouseWheel").empty());
  log.clear();
  // A delta of zero is dropped before any handler runs.
  wheel(20, 20, 0);
  EXPECT_TRUE(log.empty());
}

TEST_F(TreeDispatch, KeysGoToTheEndOfTheFocusChainOnly) {
  auto& mid  = child(root, "mid", Rect(0, 0, 50, 50));
  auto& leaf = child(mid, "leaf", Rect(0, 0, 10, 10));
  // Also makes mid and root part of the focus chain; the log is cleared next to drop what the
  // focus change itself recorded.
  leaf.setFocus(true);
  log.clear();
  leaf.acceptKeys = false;
  key(Event::K_A, 'a', 30);
  EXPECT_EQ(log, (std::vector<std::string>{"leaf keyDown"}));  // owners are not offered it
  EXPECT_TRUE(root.callsOf("keyDown").empty());
}

TEST_F(TreeDispatch, AHeldKeyRepeatsAndReleasesToItsFirstReceiver) {
  auto& a = child(root, "a", Rect(0, 0, 50, 50));
  auto& b = child(root, "b", Rect(60, 0, 50, 50));
  a.setFocus(true);
  key(Event::K_A, 'a', 30);
  b.setFocus(true);
  // Scan code 30 is still held, so this is a repeat for a, although b has the focus by now.
  key(Event::K_A, 'a', 30);
  key(Event::K_A, 'a', 30, false);
  log.clear();
  // The release ended the hold, so the same key is a new press and follows the focus to b.
  key(Event::K_A, 'a', 30);
  EXPECT_EQ(a.callsOf("keyRepeat").size(), 1u);
  EXPECT_EQ(a.callsOf("keyUp").size(), 1u);
  EXPECT_EQ(a.callsOf("keyUp")[0].type, Event::KeyUp);
  EXPECT_EQ(log, (std::vector<std::string>{"b keyDown"}));
}

TEST_F(TreeDispatch, ShortcutsMatchByKeyCharacterAndHeldModifiers) {
  struct Case {
    const char* what;
    Event::Modifier needs;
    bool byChar;
    std::vector<Event::KeyType> held;
    bool fires;
  };
  // The needed modifiers must all be held, but further ones do no harm: ctrl with shift still
  // fires a ctrl shortcut, while ctrl alone does not satisfy ctrl and shift.
  const Case cases[] = {
      {"ctrl with ctrl", Event::M_Ctrl, false, {Event::K_LControl}, true},
      {"ctrl with ctrl and shift", Event::M_Ctrl, false, {Event::K_LControl, Event::K_RShift}, true},
      {"ctrl and shift with ctrl alone",
       Event::Modifier(Event::M_Ctrl | Event::M_Shift),
       false,
       {Event::K_RControl},
       false},
      {"none with alt", Event::M_NoModifier, false, {Event::K_LAlt}, true},
      {"ctrl without it", Event::M_Ctrl, false, {}, false},
      {"a character", Event::M_NoModifier, true, {}, true},
  };
  for (const Case& c : cases) {
    RecordingWidget top;
    // A new dispatcher per case, because it remembers held modifier keys and these are never
    // released here.
    EventDispatcher disp(top);
    auto& leaf = top.addWidget(new RecordingWidget);
    leaf.setFocus(true);
    int fired = 0;
    struct Counter {
      int* n;
      void hit() { ++*n; }
    } counter{&fired};
    Shortcut s(leaf, c.needs, Event::K_S);
    // The cast selects matching by character code instead of by key.
    if (c.byChar) s.setKey(std::uint32_t('s'));
    s.onActivated.bind(&counter, &Counter::hit);
    // Each held key needs its own scan code, apart from the 7 used below, or its press would be
    // taken for a repeat.
    std::uint32_t scan = 100;
    for (Event::KeyType k : c.held) {
      // The event itself carries no modifier; the dispatcher has to derive ctrl, shift and alt
      // from the key presses it saw.
      KeyEvent e(k, 0, Event::M_NoModifier, Event::KeyDown);
      disp.dispatchKeyDown(top, e, scan++);
    }
    leaf.calls.clear();
    // A character shortcut fires for any key with its code.
    KeyEvent e(c.byChar ? Event::K_F5 : Event::K_S, 's', Event::M_NoModifier, Event::KeyDown);
    disp.dispatchKeyDown(top, e, 7);
    EXPECT_EQ(fired, c.fires ? 1 : 0) << c.what;
    // A fired shortcut takes the key from the focused widget.
    EXPECT_EQ(leaf.callsOf("keyDown").size(), c.fires ? 0u : 1u) << c.what;
  }
}

TEST_F(TreeDispatch, OnlyEnabledShortcutsOnTheFocusChainFireAndTheInnermostWins) {
  auto& mid     = child(root, "mid", Rect(0, 0, 50, 50));
  auto& leaf    = child(mid, "leaf", Rect(0, 0, 10, 10));
  auto& offPath = child(root, "off", Rect(60, 0, 10, 10));
  std::vector<std::string> fired;
  struct Named {
    std::vector<std::string>* out;
    std::string name;
    void hit() { out->push_back(name); }
  };
  // Declared before the shortcuts that keep pointers to them, so they are destroyed after those.
  Named nRoot{&fired, "root"}, nMid{&fired, "mid"}, nOff{&fired, "off"}, nLeaf{&fired, "leaf"};
  Shortcut sRoot(root, Event::M_NoModifier, Event::K_Q);
  Shortcut sMid(mid, Event::M_NoModifier, Event::K_Q);
  Shortcut sOff(offPath, Event::M_NoModifier, Event::K_Q);
  Shortcut sLeaf(leaf, Event::M_NoModifier, Event::K_Q);
  sRoot.onActivated.bind(&nRoot, &Named::hit);
  sMid.onActivated.bind(&nMid, &Named::hit);
  sOff.onActivated.bind(&nOff, &Named::hit);
  sLeaf.onActivated.bind(&nLeaf, &Named::hit);
  leaf.setFocus(true);

  key(Event::K_Q, 'q', 1);
  // Without this release the next press of scan code 1 would be a repeat, not a new press.
  key(Event::K_Q, 'q', 1, false);
  sLeaf.setEnable(false);
  key(Event::K_Q, 'q', 1);
  key(Event::K_Q, 'q', 1, false);
  sMid.setEnable(false);
  key(Event::K_Q, 'q', 1);
  key(Event::K_Q, 'q', 1, false);
  // The search runs from the focused widget outwards: leaf first, then mid once leaf is disabled,
  // then root. The shortcut on "off" has the same key but is not on the focus chain, so it never
  // fires.
  EXPECT_EQ(fired, (std::vector<std::string>{"leaf", "mid", "root"}));

  // Nothing connected: the shortcut still takes the key.
  Shortcut bare(leaf, Event::M_NoModifier, Event::K_W);
  leaf.calls.clear();
  key(Event::K_W, 'w', 2);
  EXPECT_TRUE(leaf.callsOf("keyDown").empty());
}

TEST_F(TreeDispatch, HandlersThatDeleteDuringAWalkAreNeverTouchedAgain) {
  // Victims: 0 the receiver itself, 1 its owner, 2 a sibling below it, 3 the receiver through deleteLater.
  for (int victim = 0; victim < 4; ++victim) {
    for (int pass = 0; pass < 4; ++pass) {  // press, hover move, wheel, key
      RecordingWidget top;
      top.setGeometry(0, 0, 200, 200);
      EventDispatcher disp(top);
      auto* box = &top.addWidget(new RecordingWidget);
      box->setGeometry(0, 0, 100, 100);
      auto* sibling = &box->addWidget(new RecordingWidget);
      sibling->setGeometry(0, 0, 50, 50);
      // Covers the same area as sibling but was added later, so the pointer events meet it first.
      auto* target = &box->addWidget(new RecordingWidget);
      target->setGeometry(0, 0, 50, 50);
      // Lets the key pass reach target. It comes before onCall is set, so the focus event does not
      // trigger the deletion early.
      target->setFocus(true);
      bool done      = false;
      target->onCall = [&, victim](const HandlerCall&) {
        // With deleteLater the widget can still receive calls afterwards; the flag keeps the
        // deletion to one.
        if (done) return;
        done = true;
        // Nothing of this handler is read after the deletion: it may be part of the victim.
        switch (victim) {
          case 0:
            delete target;
            return;
          case 1:
            delete box;
            return;
          case 2:
            delete sibling;
            return;
          default:
            Vantor::WidgetTestAccess::deleteLater(*target);
            return;
        }
      };
      sibling->acceptMouse = false;
      MouseEvent down(10, 10, Event::ButtonLeft, Event::M_NoModifier, 0, 0, Event::MouseDown);
      MouseEvent mv(10, 10, Event::ButtonNone, Event::M_NoModifier, 0, 0, Event::MouseMove);
      MouseEvent wh(10, 10, Event::ButtonNone, Event::M_NoModifier, 120, 0, Event::MouseWheel);
      KeyEvent k(Event::K_A, 'a', Event::M_NoModifier, Event::KeyDown);
      if (pass == 0) disp.dispatchMouseDown(top, down);
      if (pass == 1) disp.dispatchMouseMove(top, mv);
      if (pass == 2) disp.dispatchMouseWheel(top, wh);
      if (pass == 3) disp.dispatchKeyDown(top, k, 5);
      EXPECT_TRUE(done) << victim << " " << pass;
      // Later events find nothing stale.
      MouseEvent up(10, 10, Event::ButtonLeft, Event::M_NoModifier, 0, 0, Event::MouseUp);
      disp.dispatchMouseUp(top, up);
      disp.dispatchMouseMove(top, mv);
      KeyEvent ku(Event::K_A, 'a', Event::M_NoModifier, Event::KeyUp);
      // Scan code 5 matches the press of the key pass, whose receiver may be gone; in the other
      // passes it is a release without a press.
      disp.dispatchKeyUp(top, ku, 5);
    }
  }
}

}  // namespace
