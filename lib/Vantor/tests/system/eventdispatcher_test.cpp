/*
 * Checks the state an event dispatcher keeps between events, mostly on a single root widget: click
 * timing, the receiver of a press, hover, held keys, modifiers, saved focus and the overlay list.
 * The fixture turns short calls into events, and RecordingWidget stores each handler call so that
 * tests can compare names, order and arguments. Time moves only through the fake clock. Several
 * tests dispatch again or delete a widget inside a handler, where the outer dispatch must cope
 * with state that changed underneath it.
 */
#include <Vantor/system/eventdispatcher.h>
#include <Vantor/ui/event.h>
#include <vantor_kit/fakeclock.h>
#include <vantor_kit/recordingwidget.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Vantor {
// Returns a reference to the live list, not a copy, so a result that is kept would show later
// changes.
struct EventDispatcherTestAccess {
  static const std::vector<UiOverlay*>& overlays(const EventDispatcher& d) { return d.overlays; }
};
}  // namespace Vantor

using namespace Vantor;
using vantor_kit::HandlerCall;
using vantor_kit::RecordingWidget;

namespace {

// Reduces the recorded calls to their names, so one comparison covers both which handlers ran and
// in what order.
std::vector<std::string> handlers(const RecordingWidget& w) {
  std::vector<std::string> r;
  for (const auto& c : w.calls) r.push_back(c.handler);
  return r;
}

struct DispatcherTest : ::testing::Test {
  vantor_kit::FakeClock clock{50000};
  RecordingWidget root;
  EventDispatcher d{root};

  // Takes the widget to dispatch to, so a test can send presses to separate widgets through one
  // dispatcher; moves and keys go to root.
  void press(Widget& w, int x, int y, Event::MouseButton b = Event::ButtonLeft) {
    MouseEvent e(x, y, b, Event::M_NoModifier, 0, 0, Event::MouseDown);
    d.dispatchMouseDown(w, e);
  }
  void release(Widget& w, int x, int y, Event::MouseButton b = Event::ButtonLeft) {
    MouseEvent e(x, y, b, Event::M_NoModifier, 0, 0, Event::MouseUp);
    d.dispatchMouseUp(w, e);
  }
  void move(int x, int y) {
    MouseEvent e(x, y, Event::ButtonNone, Event::M_NoModifier, 0, 0, Event::MouseMove);
    d.dispatchMouseMove(root, e);
  }
  void keyDown(Event::KeyType k, std::uint32_t code, std::uint32_t scan) {
    KeyEvent e(k, code, Event::M_NoModifier, Event::KeyDown);
    d.dispatchKeyDown(root, e, scan);
  }
  void keyUp(Event::KeyType k, std::uint32_t code, std::uint32_t scan) {
    KeyEvent e(k, code, Event::M_NoModifier, Event::KeyUp);
    d.dispatchKeyUp(root, e, scan);
  }
};

TEST_F(DispatcherTest, DoubleClicksNeedTheSameButtonAndWidgetWithin999ms) {
  RecordingWidget other;
  struct Step {
    std::uint64_t advance;
    Widget* target;
    Event::MouseButton button;
    const char* expected;
  };
  // The time counts from the previous press, not from the first: two steps of 999 ms both give a
  // double click, though the third press comes 1998 ms after the first. 1000 ms is too late. After
  // the right button press the left one starts over, and so it does after a press on the other
  // widget.
  const Step steps[] = {
      {0, &root, Event::ButtonLeft, "mouseDown"},     {999, &root, Event::ButtonLeft, "doubleClick"},
      {999, &root, Event::ButtonLeft, "doubleClick"}, {1000, &root, Event::ButtonLeft, "mouseDown"},
      {10, &root, Event::ButtonRight, "mouseDown"},   {10, &root, Event::ButtonLeft, "mouseDown"},
      {10, &other, Event::ButtonLeft, "mouseDown"},   {10, &root, Event::ButtonLeft, "mouseDown"},
  };
  int i = 0;
  for (const Step& s : steps) {
    clock.advance(s.advance);
    auto& rec = *static_cast<RecordingWidget*>(s.target);
    // Drops what earlier steps recorded, so calls[0] is the press of this step and not its
    // release.
    rec.calls.clear();
    press(*s.target, 3, 4, s.button);
    release(*s.target, 3, 4, s.button);
    ASSERT_FALSE(rec.calls.empty()) << i;
    EXPECT_EQ(rec.calls[0].handler, s.expected) << "step " << i;
    EXPECT_EQ(rec.calls[0].button, s.button) << i;
    ++i;
  }
}

TEST_F(DispatcherTest, ReleaseGoesOnlyToThePressReceiver) {
  press(root, 10, 20);
  ASSERT_EQ(handlers(root), (std::vector<std::string>{"mouseDown"}));
  EXPECT_EQ(root.calls[0].x, 10);
  EXPECT_EQ(root.calls[0].y, 20);

  // Wherever the pointer is, the release goes to the widget that took the press, once.
  release(root, -7, 900);
  release(root, -7, 900);
  const auto ups = root.callsOf("mouseUp");
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(ups[0].x, -7);
  EXPECT_EQ(ups[0].y, 900);
  EXPECT_EQ(ups[0].button, Event::ButtonLeft);

  // A press nobody takes: the release goes nowhere.
  root.calls.clear();
  root.acceptMouse = false;
  // Puts the next press outside the double click span; otherwise the expected name would be
  // doubleClick.
  clock.advance(1000);
  press(root, 1, 1);
  release(root, 1, 1);
  EXPECT_EQ(handlers(root), (std::vector<std::string>{"mouseDown"}));
}

TEST_F(DispatcherTest, AWidgetDeletedByItsHandlerOrBeforeItsReleaseIsNotTouched) {
  auto* gone = new RecordingWidget;
  press(*gone, 1, 1);
  delete gone;
  release(root, 1, 1);  // would reach the deleted widget without the weak reference

  auto* self   = new RecordingWidget;
  // The widget is gone before its handler returns, so the dispatcher may neither read it
  // afterwards nor keep it as receiver of the release.
  self->onCall = [self](const HandlerCall&) { delete self; };
  press(*self, 1, 1);
  release(root, 1, 1);
  SUCCEED();
}

TEST_F(DispatcherTest, APressDispatchedInsideAHandlerMakesTheOuterOneForget) {
  bool nested = false;
  root.onCall = [&](const HandlerCall& c) {
    // The inner press runs this same handler; the flag stops it from nesting without end.
    if (c.handler == "mouseDown" && !nested) {
      nested = true;
      press(root, 5, 5, Event::ButtonRight);
    }
  };
  press(root, 1, 1);
  root.onCall = nullptr;
  root.calls.clear();
  // The left button is released, but the nested right press came in while the left one was being
  // handled, so no left press is on record.
  release(root, 1, 1);
  EXPECT_TRUE(root.callsOf("mouseUp").empty());
  // Nor does the next press count as a double click.
  press(root, 1, 1);
  EXPECT_EQ(handlers(root), (std::vector<std::string>{"mouseDown"}));
}

TEST_F(DispatcherTest, HoverEntersOnceAndLeavesWhenNobodyIsUnderThePointer) {
  move(4, 5);
  move(6, 7);
  // The move is delivered before the enter, and the second move enters nothing because root is
  // already hovered.
  EXPECT_EQ(handlers(root), (std::vector<std::string>{"mouseMove", "mouseEnter", "mouseMove"}));
  EXPECT_EQ(root.calls[1].x, 4);
  EXPECT_TRUE(root.isMouseOver());

  root.calls.clear();
  // Hover follows whoever accepts the move. A refusal leaves nobody, so root is left even though
  // the pointer is still over it.
  root.acceptMouse = false;
  move(8, 9);
  EXPECT_EQ(handlers(root), (std::vector<std::string>{"mouseMove", "mouseLeave"}));
  EXPECT_EQ(root.calls[1].x, 8);
  EXPECT_FALSE(root.isMouseOver());

  // An invisible widget takes no move.
  root.calls.clear();
  root.acceptMouse = true;
  root.setVisible(false);
  move(1, 1);
  EXPECT_TRUE(root.calls.empty());
}

TEST_F(DispatcherTest, MovesWithAHeldButtonNoneGoToThePressReceiverAsDrags) {
  press(root, 1, 1, Event::ButtonNone);
  root.calls.clear();
  // Has ButtonNone as its button, the same as the press still held, and therefore arrives as a
  // drag instead of a hover move.
  move(30, 40);
  ASSERT_EQ(handlers(root), (std::vector<std::string>{"mouseDrag"}));
  EXPECT_EQ(root.calls[0].x, 30);
  EXPECT_EQ(root.calls[0].button, Event::ButtonNone);
}

TEST_F(DispatcherTest, WheelWithoutDeltaDoesNothing) {
  MouseEvent none(1, 2, Event::ButtonNone, Event::M_NoModifier, 0, 0, Event::MouseWheel);
  d.dispatchMouseWheel(root, none);
  EXPECT_TRUE(root.calls.empty());

  MouseEvent down(1, 2, Event::ButtonNone, Event::M_NoModifier, -120, 0, Event::MouseWheel);
  d.dispatchMouseWheel(root, down);
  ASSERT_EQ(handlers(root), (std::vector<std::string>{"mouseWheel"}));
  EXPECT_EQ(root.calls[0].delta, -120);
  EXPECT_EQ(root.calls[0].type, Event::MouseWheel);
}

TEST_F(DispatcherTest, KeysRepeatAndReleaseToTheirReceiver) {
  root.setFocus(true);
  // Removes the focus call just recorded, so the list below starts with the first key.
  root.calls.clear();
  keyDown(Event::K_A, 'a', 30);
  // The same scan code without a release between makes this and the next press repeats.
  keyDown(Event::K_A, 'a', 30);
  keyDown(Event::K_A, 'a', 30);
  // The release reaches the receiver of the press even after the focus went.
  root.setFocus(false);
  keyUp(Event::K_A, 'a', 30);
  // The focus entry in fourth place comes from setFocus(false); the keyUp after it shows that the
  // release did not need the focus.
  EXPECT_EQ(handlers(root),
            (std::vector<std::string>{"keyDown", "keyRepeat", "keyRepeat", "focus", "keyUp"}));
  EXPECT_EQ(root.calls[1].type, Event::KeyRepeat);
  EXPECT_EQ(root.calls[4].code, std::uint32_t('a'));

  // Without focus a widget that is not the root of the chain gets nothing; the root itself does.
  root.calls.clear();
  keyDown(Event::K_B, 'b', 31);
  EXPECT_EQ(handlers(root), (std::vector<std::string>{"keyDown"}));
}

// A handler that runs a modal dialog's loop gets the key's release inside that loop, before the
// press returns: the key is up then, and its next press is a press again, not a repeat (which
// would swallow the first Return after a save name was typed).
TEST_F(DispatcherTest, AKeyLetGoWhileItsPressIsHandledIsUpAfterwards) {
  root.setFocus(true);
  bool nested = false;
  root.onCall = [&](const HandlerCall& c) {
    // The presses below come back to this handler and must not start the sequence again.
    if (c.handler != "keyDown" || nested) return;
    nested = true;
    keyUp(Event::K_Return, '\r', 28);
    // Typed into the dialog, and the same key pressed and let go again to close it.
    keyDown(Event::K_A, 'a', 30);
    keyUp(Event::K_A, 'a', 30);
    keyDown(Event::K_Return, '\r', 28);
    keyUp(Event::K_Return, '\r', 28);
  };
  // Return is released, pressed and released again before this call comes back. On its way out the
  // dispatcher must not mark scan code 28 as held, or the press below would arrive as a repeat.
  keyDown(Event::K_Return, '\r', 28);
  root.onCall = nullptr;
  root.calls.clear();
  keyDown(Event::K_Return, '\r', 28);
  keyUp(Event::K_Return, '\r', 28);
  EXPECT_EQ(handlers(root), (std::vector<std::string>{"keyDown", "keyUp"}));
}

TEST_F(DispatcherTest, ControlSetsCtrlAndCommandForTheKeysAfterIt) {
  root.setFocus(true);
  root.calls.clear();
  keyDown(Event::K_LControl, 0, 37);
  keyDown(Event::K_A, 1, 38);
  keyUp(Event::K_A, 1, 38);
  keyUp(Event::K_LControl, 0, 37);
  keyDown(Event::K_A, 'a', 38);
  std::vector<int> mods;
  for (const auto& c : root.calls) mods.push_back(c.modifier);
  const int ctrl = Event::M_Ctrl | Event::M_Command;
  // A modifier key changes the state only after its own event is delivered: the press of control
  // still shows 0 and its release still shows ctrl. The events are built without modifiers, so
  // these values come from the dispatcher.
  EXPECT_EQ(mods, (std::vector<int>{0, ctrl, ctrl, ctrl, 0}));
  EXPECT_EQ(ctrl, 12);
}

TEST_F(DispatcherTest, ModifierStateFollowsKeysNobodyTookButNotUnknownReleases) {
  root.setFocus(true);
  root.acceptKeys = false;
  keyDown(Event::K_RShift, 0, 50);
  keyDown(Event::K_RAlt, 0, 64);
  // A release of a key whose press was never seen changes nothing.
  keyUp(Event::K_RShift, 0, 99);
  root.calls.clear();
  keyDown(Event::K_X, 'X', 53);
  ASSERT_EQ(root.calls.size(), 1u);
  EXPECT_EQ(root.calls[0].modifier, Event::M_Shift | Event::M_Alt);
  // The releases of presses nobody took still update the state.
  keyUp(Event::K_RShift, 0, 50);
  keyUp(Event::K_RAlt, 0, 64);
  root.calls.clear();
  keyDown(Event::K_X, 'x', 53);
  ASSERT_EQ(root.calls.size(), 1u);
  EXPECT_EQ(root.calls[0].modifier, 0);
}

TEST_F(DispatcherTest, FocusIsSavedOnDeactivationAndRestored) {
  root.setFocus(true);
  root.calls.clear();
  FocusEvent out(false, Event::UnknownReason), out2(false, Event::UnknownReason),
      in(true, Event::UnknownReason);
  d.dispatchFocus(root, out);
  EXPECT_FALSE(root.hasFocus());
  // A second loss in a row finds nothing focused; it must not replace the saved widget with none,
  // or the next activation would restore nothing. It causes no focus call either, hence two calls
  // in all.
  d.dispatchFocus(root, out2);
  d.dispatchFocus(root, in);
  EXPECT_TRUE(root.hasFocus());
  const auto f = root.callsOf("focus");
  ASSERT_EQ(f.size(), 2u);
  EXPECT_FALSE(f[0].in);
  EXPECT_TRUE(f[1].in);
}

TEST_F(DispatcherTest, CloseAndResizeReachTheWindow) {
  CloseEvent c;
  root.acceptClose = true;
  d.dispatchClose(root, c);
  EXPECT_TRUE(c.isAccepted());
  root.acceptClose = false;
  // Reuses the event accepted above, so the refusal has to reset its accepted state.
  d.dispatchClose(root, c);
  EXPECT_FALSE(c.isAccepted());

  SizeEvent s(640u, 480u);
  d.dispatchResize(root, s);
  EXPECT_EQ(root.size(), Size(640, 480));
  const auto r = root.callsOf("resize");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].w, 640u);
}

TEST_F(DispatcherTest, OverlayListIsNewestFirstAndTakesTheFirstOccurrence) {
  // Made-up addresses that serve only as distinct values; the list may compare them but must never
  // follow them.
  auto* a = reinterpret_cast<UiOverlay*>(std::uintptr_t(0x10));
  auto* b = reinterpret_cast<UiOverlay*>(std::uintptr_t(0x20));
  d.addOverlay(a);
  d.addOverlay(b);
  d.addOverlay(a);
  using List = std::vector<UiOverlay*>;
  // New entries go to the front and duplicates are kept: a, then b a, then a b a. Taking a removes
  // the front one and leaves b a.
  EXPECT_EQ(EventDispatcherTestAccess::overlays(d), (List{a, b, a}));
  d.takeOverlay(a);
  EXPECT_EQ(EventDispatcherTestAccess::overlays(d), (List{b, a}));
  // Not in the list, so nothing is removed.
  d.takeOverlay(reinterpret_cast<UiOverlay*>(std::uintptr_t(0x30)));
  d.takeOverlay(b);
  EXPECT_EQ(EventDispatcherTestAccess::overlays(d), (List{a}));
}

}  // namespace
