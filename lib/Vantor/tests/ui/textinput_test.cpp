/*
 * Exercises the two text inputs, TextEdit and LineEdit, through what a user does: keys, mouse,
 * focus, undo and painting. Some tests hand events straight to an input's handlers, while those on
 * the InputDispatch fixture send them through an EventDispatcher, so modifiers, shortcuts and the
 * owning widget take part. Undo and redo are reached through the input's shortcuts, 0 and 1 in its
 * list. Signal emissions, paint calls and keys passed to the owner are recorded, and each log is
 * cleared after the setup so that it holds just the step under test.
 */
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/system/application.h>
#include <Vantor/system/eventdispatcher.h>
#include <Vantor/ui/controls/lineedit.h>
#include <Vantor/ui/controls/textedit.h>
#include <Vantor/ui/event.h>
#include <Vantor/ui/shortcut.h>
#include <Vantor/ui/style.h>
#include <vantor_kit/fakeclock.h>
#include <vantor_kit/recordingpaintdevice.h>
#include <vantor_kit/recordingwidget.h>
#include <vantor_kit/textfont.h>
#include <vantor_kit/widgetfixtures.h>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "applicationaccess.h"
#include "widgetaccess.h"

namespace Vantor {

// Lets the flash test read the blink state directly, since a repaint request alone would not tell
// whether the cursor is on or off.
struct TextInputTestAccess {
  static bool cursorState(const AbstractTextInput& t) { return t.cursorState; }
};

}  // namespace Vantor

using namespace Vantor;
using Cursor = TextModel::Cursor;

namespace {

// The using-declarations make the handlers public members of a struct, so a test can call them
// without a dispatcher. No behaviour is overridden: what runs is the handler of Base.
template <class Base>
struct Exposed : Base {
  using Base::keyDownEvent;
  using Base::keyRepeatEvent;
  using Base::keyUpEvent;
  using Base::mouseDownEvent;
  using Base::mouseDragEvent;
  using Base::mouseMoveEvent;
  using Base::mouseUpEvent;
};
using TestEdit = Exposed<TextEdit>;
using TestLine = Exposed<LineEdit>;

// Both signals write to one log, so the log also shows their order. The text is copied at the
// moment of emission, and later edits do not alter earlier entries.
struct Signals {
  std::vector<std::string> log;
  void changed(const TextModel& m) { log.push_back(std::string("changed ") + m.c_str()); }
  void edited(const TextModel& m) { log.push_back(std::string("edited ") + m.c_str()); }
  void listen(AbstractTextInput& t) {
    t.onTextChanged.bind(this, &Signals::changed);
    t.onTextEdited.bind(this, &Signals::edited);
  }
};

// A key press handed to the input directly, with its own modifiers; whether it was accepted.
template <class T>
bool key(T& t, Event::KeyType k, std::uint32_t code = 0, Event::Modifier m = Event::M_NoModifier) {
  KeyEvent e(k, code, m, Event::KeyDown);
  t.keyDownEvent(e);
  return e.isAccepted();
}
// Each byte is sent as a code point of its own, so s has to be plain ASCII. A multi-byte character
// has to go through key() with its whole code point.
template <class T>
void type(T& t, const char* s) {
  for (const char* c = s; *c != '\0'; ++c) key(t, Event::K_NoKey, std::uint32_t(*c));
}
// Fires undo until the text stops changing and returns how many steps changed it: if the first
// undo has no effect the result is 0. A recorded step that leaves the text as it was, such as Back
// at the very start, ends the loop too, so older steps may remain. The cap of 1000 keeps a history
// that never settles from hanging the test.
template <class T>
int undoAll(T& t) {
  // Through the shortcut's signal, as Ctrl+Z would.
  auto& sc = const_cast<Shortcut&>(*WidgetTestAccess::shortcuts(t)[0]);
  int n    = 0;
  for (std::string before = t.text().c_str(); n < 1000; ++n) {
    sc.onActivated();
    if (before == t.text().c_str()) break;
    before = t.text().c_str();
  }
  return n;
}

TEST(TextInput, ConstructionOfBothInputs) {
  Application::setFont(vantor_kit::textFont(20));
  TestEdit te;
  TestLine le;
  // Reset before the checks: the models must still report 20 px although the application font has
  // changed back, and the global font does not leak into other tests.
  Application::setFont(Font());
  for (AbstractTextInput* t : {static_cast<AbstractTextInput*>(&te), static_cast<AbstractTextInput*>(&le)}) {
    EXPECT_EQ(t->focusPolicy(), StrongFocus);
    EXPECT_EQ(t->cursorShape(), CursorShape::IBeam);
    EXPECT_EQ(t->selectionStart(), (Cursor{0, 0}));
    EXPECT_EQ(t->selectionEnd(), (Cursor{0, 0}));
    EXPECT_TRUE(t->isUndoRedoEnabled());
    EXPECT_EQ(t->textColor(), Color(0, 0, 0, 0));
    // The order matters beyond this test: the other tests take index 0 for undo (Z) and index 1
    // for redo (Y).
    const auto& cuts = WidgetTestAccess::shortcuts(*t);
    ASSERT_EQ(cuts.size(), 2u);
    EXPECT_EQ(cuts[0]->key(), Event::K_Z);
    EXPECT_EQ(cuts[1]->key(), Event::K_Y);
    EXPECT_EQ(cuts[0]->modifier(), Event::M_Command);
    EXPECT_EQ(cuts[1]->modifier(), Event::M_Command);
  }
  EXPECT_EQ(te.text().size(), 0u);
  EXPECT_EQ(te.text().font().pixelSize(), 20.f);  // the application's font at construction
  EXPECT_TRUE(te.font().isEmpty());               // and no font of its own
  EXPECT_EQ(AbstractTextInput::StkDepth, 64u);
  EXPECT_EQ(le.margins(), Margin(4));
  EXPECT_EQ(le.sizePolicy().typeH, Preferred);
  EXPECT_EQ(le.sizePolicy().typeV, Fixed);
  // Without text the width is just the left and right margins, 4 + 4 = 8. The line edit adds
  // another 4 + 4 to its height; the text edit has no margin above or below, so its height is the
  // text's alone.
  EXPECT_EQ(le.sizeHint(), Size(8, le.text().sizeHint().h + 8));
  EXPECT_EQ(te.margins(), Margin(4, 4, 0, 0));
  EXPECT_EQ(te.sizeHint(), Size(8, te.text().sizeHint().h));

  // setText: the model, the hint and onTextChanged only; setFont: the own font and the hint.
  Signals s;
  s.listen(te);
  te.setText("ab\ncd");
  EXPECT_EQ(s.log, std::vector<std::string>{"changed ab\ncd"});
  // A null pointer is accepted and leaves the same empty string as "" would.
  te.setText(nullptr);
  EXPECT_STREQ(te.text().c_str(), "");
  te.setFont(vantor_kit::textFont(32));
  EXPECT_EQ(te.font().pixelSize(), 32.f);
  EXPECT_EQ(te.text().font().pixelSize(), 32.f);
  EXPECT_EQ(te.sizeHint().h, te.text().sizeHint().h);
}

TEST(TextInput, SelectionIsClampedOrderedAndIndexedWithoutLineFeeds) {
  TextEdit t;
  t.setText("ab\ncd");
  struct Case {
    std::size_t a, b;
    Cursor s, e;
  };
  // An index counts characters but not the line feed. In "ab\ncd" index 2 is the end of the first
  // line, and index 4 is past a, b, c and d, so {1, 2}. The pair 4, 1 comes back ordered, and 99
  // ends at the last valid cursor.
  const Case byIndex[] = {
      {0, 2, {0, 0}, {0, 2}}, {2, 4, {0, 2}, {1, 2}}, {4, 1, {0, 1}, {1, 2}}, {0, 99, {0, 0}, {1, 2}}};
  for (const Case& c : byIndex) {
    t.setSelection(c.a, c.b);
    EXPECT_EQ(t.selectionStart(), c.s) << c.a << "," << c.b;
    EXPECT_EQ(t.selectionEnd(), c.e) << c.a << "," << c.b;
  }
  t.setSelection(Cursor{5, 9}, Cursor{0, 1});
  EXPECT_EQ(t.selectionStart(), (Cursor{0, 1}));
  EXPECT_EQ(t.selectionEnd(), (Cursor{1, 2}));
}

TEST(TextInput, KeyTable) {
  constexpr auto Shift = Event::M_Shift;
  struct K {
    Event::KeyType k;
    std::uint32_t code;
    Event::Modifier m;
  };
  // One row sets a text and a selection, presses the keys, compares text and selection, counts the
  // signals and then undoes once. The fields follow that order.
  struct Case {
    const char* what;
    const char* text;  // null: a fresh input without bytes
    Cursor s, e;
    std::vector<K> keys;
    const char* result;
    Cursor rs, re;
    // Each recorded edit emits onTextChanged and then onTextEdited. Back or Delete with nothing to
    // remove still emits a pair if the input has a text, but none if it has no bytes at all.
    int signalPairs;
    // Each typed character is an undo step of its own, so "abc" goes back to "ab". In rows without
    // an edit the text stays, because setText records no step.
    const char* afterOneUndo;
  };
  const K left{Event::K_Left, 0, Event::M_NoModifier}, sLeft{Event::K_Left, 0, Shift};
  const K right{Event::K_Right, 0, Event::M_NoModifier};
  const K back{Event::K_Back, 0, Event::M_NoModifier}, del{Event::K_Delete, 0, Event::M_NoModifier};
  // The character comes from the code, not from the key type: Return with code 0 types nothing,
  // while Return with code 13 types a line feed.
  auto ch            = [](char32_t c) { return K{Event::K_NoKey, std::uint32_t(c), Event::M_NoModifier}; };
  // Offsets are bytes, but steps are whole characters: the emoji typed at offset 1 of "ab" takes
  // four bytes and leaves the cursor at 5, one Left goes to 1 and the next to 0. Left and Right
  // without Shift first collapse a selection to its start or end and then move one more step, so
  // {0, 1} to {0, 3} becomes {0, 0} on Left.
  const Case cases[] = {
      {"typing into a fresh input",
       nullptr,
       {},
       {},
       {ch('a'), ch('b'), ch('c')},
       "abc",
       {0, 3},
       {0, 3},
       3,
       "ab"},
      {"typing over a selection", "hello", {0, 1}, {0, 4}, {ch('X')}, "hXo", {0, 2}, {0, 2}, 1, "hello"},
      {"shift-left grows at the start",
       "abc",
       {0, 3},
       {0, 3},
       {sLeft, sLeft, sLeft},
       "abc",
       {0, 0},
       {0, 3},
       0,
       "abc"},
      {"left collapses before the start", "abc", {0, 1}, {0, 3}, {left}, "abc", {0, 0}, {0, 0}, 0, "abc"},
      {"right collapses after the end", "abc", {0, 0}, {0, 2}, {right}, "abc", {0, 3}, {0, 3}, 0, "abc"},
      {"back removes the character before", "abc", {0, 2}, {0, 2}, {back}, "ac", {0, 1}, {0, 1}, 1, "abc"},
      {"back at a line start joins", "ab\ncd", {1, 0}, {1, 0}, {back}, "abcd", {0, 2}, {0, 2}, 1, "ab\ncd"},
      {"delete removes the character after", "abc", {0, 1}, {0, 1}, {del}, "ac", {0, 1}, {0, 1}, 1, "abc"},
      {"delete erases a selection", "abcd", {0, 1}, {0, 3}, {del}, "ad", {0, 1}, {0, 1}, 1, "abcd"},
      {"back at the start is an empty step", "abc", {0, 0}, {0, 0}, {back}, "abc", {0, 0}, {0, 0}, 1, "abc"},
      {"delete at the end is an empty step", "abc", {0, 3}, {0, 3}, {del}, "abc", {0, 3}, {0, 3}, 1, "abc"},
      {"erase on an input without bytes", nullptr, {}, {}, {back, del}, "", {0, 0}, {0, 0}, 0, ""},
      {"a four-byte character is one step",
       "ab",
       {0, 1},
       {0, 1},
       {ch(U'\U0001F600'), left, left},
       "a\xF0\x9F\x98\x80"
       "b",
       {0, 0},
       {0, 0},
       1,
       "ab"},
      {"keys without a character do nothing",
       "abc",
       {0, 1},
       {0, 1},
       {{Event::K_Up, 0, Event::M_NoModifier},
        {Event::K_F1, 0, Event::M_NoModifier},
        {Event::K_Return, 0, Event::M_NoModifier}},
       "abc",
       {0, 1},
       {0, 1},
       0,
       "abc"},
      {"steps on an input without bytes, then typing",
       nullptr,
       {},
       {},
       {left, right, ch('q')},
       "q",
       {0, 1},
       {0, 1},
       1,
       ""},
      {"return types a line feed",
       "ab",
       {0, 1},
       {0, 1},
       {{Event::K_Return, 13, Event::M_NoModifier}},
       "a\nb",
       {1, 0},
       {1, 0},
       1,
       "ab"},
  };
  for (const Case& c : cases) {
    TestEdit t;
    if (c.text != nullptr) t.setText(c.text);
    t.setSelection(c.s, c.e);
    Signals s;
    // Bound after setText, whose own onTextChanged would otherwise be the first entry and shift
    // the pairs.
    s.listen(t);
    for (const K& k : c.keys) key(t, k.k, k.code, k.m);
    EXPECT_STREQ(t.text().c_str(), c.result) << c.what;
    EXPECT_EQ(t.selectionStart(), c.rs) << c.what;
    EXPECT_EQ(t.selectionEnd(), c.re) << c.what;
    ASSERT_EQ(s.log.size(), std::size_t(2 * c.signalPairs)) << c.what;
    // Searching backwards from position 0 can only match at the front, so this is a prefix test:
    // even entries must be "changed", odd ones "edited".
    for (std::size_t i = 0; i < s.log.size(); ++i)
      EXPECT_EQ(s.log[i].rfind(i % 2 == 0 ? "changed" : "edited", 0), 0u) << c.what;
    auto& undo = const_cast<Shortcut&>(*WidgetTestAccess::shortcuts(t)[0]);
    undo.onActivated();
    EXPECT_STREQ(t.text().c_str(), c.afterOneUndo) << c.what;
    EXPECT_EQ(s.log.size(), std::size_t(2 * c.signalPairs)) << c.what << ": undo emits nothing";
  }
}

TEST(TextInput, EraseWithoutBytesRepaintsAndCtrlKeysPassOn) {
  TestEdit t;
  // Clears any request left from construction, so the flag read below can only come from the key.
  // Erasing without bytes asks for a repaint although the text stays empty.
  WidgetTestAccess::clearUpdate(t);
  key(t, Event::K_Back);
  EXPECT_TRUE(t.needToUpdate());
  t.setText("abc");
  WidgetTestAccess::clearUpdate(t);
  key(t, Event::K_Up);
  EXPECT_FALSE(t.needToUpdate());  // nothing at all
  // Ctrl blocks both typing and erasing, whether it comes alone or together with M_Command as the
  // dispatcher reports it. The events stay unaccepted.
  for (auto m : {Event::M_Ctrl, Event::Modifier(Event::M_Ctrl | Event::M_Command)}) {
    EXPECT_FALSE(key(t, Event::K_A, 'a', m));
    EXPECT_FALSE(key(t, Event::K_Back, 0, m));
  }
  EXPECT_STREQ(t.text().c_str(), "abc");
  KeyEvent up(Event::K_A, 'a', Event::M_NoModifier, Event::KeyUp);
  t.keyUpEvent(up);
  EXPECT_TRUE(up.isAccepted());
}

// Undo and redo through Ctrl, as the dispatcher sees it: Ctrl held is M_Ctrl | M_Command.
struct InputDispatch : ::testing::Test {
  // Members are built in this order and destroyed in reverse, so the clock is there before the
  // widgets and the dispatcher and goes after them.
  vantor_kit::FakeClock clock{40000};
  vantor_kit::RecordingWidget root;
  EventDispatcher d{root};
  TestEdit* t = nullptr;
  Signals s;
  InputDispatch() {
    root.resize(400, 400);
    t = &root.addWidget(new TestEdit());
    t->setGeometry(10, 10, 300, 100);
    // Key events go to the focused widget, so without this the dispatched keys would not reach the
    // input.
    t->setFocus(true);
    s.listen(*t);
  }
  // The events carry no modifier. One that a handler sees was added by the dispatcher from the
  // keys held at that time.
  void press(Event::KeyType k, std::uint32_t code, std::uint32_t scan) {
    KeyEvent e(k, code, Event::M_NoModifier, Event::KeyDown);
    d.dispatchKeyDown(root, e, scan);
    KeyEvent u(k, code, Event::M_NoModifier, Event::KeyUp);
    d.dispatchKeyUp(root, u, scan);
  }
  // Wraps the press between Ctrl down and Ctrl up. The release has to come last, or the next plain
  // press would still count as a Ctrl combination.
  void ctrl(Event::KeyType k, std::uint32_t code, std::uint32_t scan) {
    KeyEvent c(Event::K_LControl, 0, Event::M_NoModifier, Event::KeyDown);
    d.dispatchKeyDown(root, c, 37);
    press(k, code, scan);
    KeyEvent cu(Event::K_LControl, 0, Event::M_NoModifier, Event::KeyUp);
    d.dispatchKeyUp(root, cu, 37);
  }
};

TEST_F(InputDispatch, CtrlZAndCtrlYUndoAndRedoSilently) {
  press(Event::K_A, 'a', 38);
  press(Event::K_B, 'b', 56);
  // Drops the entries from typing, so the empty log checked below proves that undo and redo
  // emitted nothing.
  s.log.clear();
  root.calls.clear();
  ctrl(Event::K_Z, 'z', 52);
  EXPECT_STREQ(t->text().c_str(), "a");
  ctrl(Event::K_Z, 'z', 52);
  EXPECT_STREQ(t->text().c_str(), "");
  ctrl(Event::K_Y, 'y', 29);
  EXPECT_STREQ(t->text().c_str(), "a");
  EXPECT_TRUE(s.log.empty());
  ctrl(Event::K_A, 'a', 38);  // no shortcut: the input types nothing (and ignores it)
  EXPECT_STREQ(t->text().c_str(), "a");
  EXPECT_TRUE(s.log.empty());
}

// The Ctrl keys the input leaves reach its owner as they came, pressed or repeated, and what the
// owner decides is what the dispatcher sees; the input's own text stays as it was.
TEST_F(InputDispatch, CtrlKeysTheInputLeavesReachItsOwner) {
  press(Event::K_A, 'a', 38);
  root.calls.clear();
  ctrl(Event::K_S, 's', 39);
  const auto downs = root.callsOf("keyDown");
  // Only the S arrives; the press of Ctrl itself does not show up as a keyDown of the owner.
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].key, Event::K_S);
  EXPECT_EQ(downs[0].code, std::uint32_t('s'));
  // press() built the event without modifiers, so both bits come from the dispatcher's view of the
  // held Ctrl key.
  EXPECT_EQ(downs[0].modifier, int(Event::M_Ctrl | Event::M_Command));
  EXPECT_STREQ(t->text().c_str(), "a");

  struct Case {
    Event::Type type;
    bool ownerTakes;
    const char* handler;
  } const cases[] = {{Event::KeyDown, true, "keyDown"},
                     {Event::KeyDown, false, "keyDown"},
                     {Event::KeyRepeat, true, "keyRepeat"},
                     {Event::KeyRepeat, false, "keyRepeat"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.handler << (c.ownerTakes ? ", taken" : ", left"));
    root.calls.clear();
    root.acceptKeys = c.ownerTakes;
    // Handed to the input directly with the modifiers already set, which allows a repeat to be
    // tested without holding a key down.
    KeyEvent e(Event::K_B, 'b', Event::Modifier(Event::M_Ctrl | Event::M_Command), c.type);
    if (c.type == Event::KeyRepeat)
      t->keyRepeatEvent(e);
    else
      t->keyDownEvent(e);
    // The event carries the owner's answer back: accepted if root took it, ignored if root left
    // it.
    EXPECT_EQ(e.isAccepted(), c.ownerTakes);
    ASSERT_EQ(root.calls.size(), 1u);
    EXPECT_EQ(root.calls[0].handler, c.handler);
    EXPECT_EQ(root.calls[0].key, Event::K_B);
    EXPECT_STREQ(t->text().c_str(), "a");
  }
  root.acceptKeys = true;
  // Keys without Ctrl stay the input's.
  root.calls.clear();
  press(Event::K_C, 'c', 54);
  EXPECT_TRUE(root.callsOf("keyDown").empty());
  // The c lands after the a, so the Ctrl keys before it did not move the cursor either.
  EXPECT_STREQ(t->text().c_str(), "ac");
}

TEST_F(InputDispatch, HistoryFollowsTheUndoSwitchAndItsDepth) {
  press(Event::K_A, 'a', 38);
  // Switching off also empties the history: the undo that follows has nothing to take back, and
  // the step for a is still gone after switching on again.
  t->setUndoRedoEnabled(false);
  EXPECT_FALSE(t->isUndoRedoEnabled());
  ctrl(Event::K_Z, 'z', 52);
  EXPECT_STREQ(t->text().c_str(), "a");
  press(Event::K_B, 'b', 56);  // not recorded
  t->setUndoRedoEnabled(true);
  ctrl(Event::K_Z, 'z', 52);
  EXPECT_STREQ(t->text().c_str(), "ab");  // the earlier edit was dropped
  t->setText("");
  // One edit more than StkDepth, 64, so the step of the first x is pushed out. The 70 undos take
  // back the other 64 and find nothing left for the last six, which leaves one x.
  for (int i = 0; i < 65; ++i) press(Event::K_NoKey, 'x', 60);
  for (int i = 0; i < 70; ++i) ctrl(Event::K_Z, 'z', 52);
  EXPECT_STREQ(t->text().c_str(), "x");  // 64 steps back: the oldest one fell off
}

TEST_F(InputDispatch, FocusStartsTheCursorFlashUntilATickFindsItUnfocused) {
  std::vector<bool> states;
  // Moves the fake clock on by one flash interval and runs the application's timer by hand, so the
  // states do not depend on real time.
  auto tick = [&] {
    clock.advance(500);
    ApplicationTestAccess::onTimer();
    states.push_back(TextInputTestAccess::cursorState(*t));
  };
  tick();
  tick();
  EXPECT_EQ(states, (std::vector<bool>{true, false}));
  tick();  // on
  t->setFocus(false);
  tick();  // off, repainted once more
  // Cleared after the last repaint, so the check below shows that the tick which ends the flash
  // asks for no other.
  WidgetTestAccess::clearUpdate(*t);
  tick();  // stops
  EXPECT_FALSE(t->needToUpdate());
  // A flash still running would have switched the cursor on in this tick or the one before; both
  // states stay false.
  tick();
  EXPECT_EQ(states, (std::vector<bool>{true, false, true, false, false, false}));
}

TEST(TextInput, MouseSetsTheCursorAndDragsTheEnd) {
  TestEdit t;
  t.setFont(vantor_kit::textFont());  // a 10, b 6, c 8 pixels at 16 px
  t.setText("abc\nab");
  t.resize(200, 100);
  auto mouse = [&](Event::Type ty, int x, int y) {
    MouseEvent e(x, y, Event::ButtonLeft, Event::M_NoModifier, 0, 0, ty);
    if (ty == Event::MouseDown) t.mouseDownEvent(e);
    if (ty == Event::MouseDrag) t.mouseDragEvent(e);
    if (ty == Event::MouseUp) t.mouseUpEvent(e);
    if (ty == Event::MouseMove) t.mouseMoveEvent(e);
    return e.isAccepted();
  };
  // The left margin is 4: x 4 + 14 falls in the right half of b.
  mouse(Event::MouseDown, 4 + 14, 3);
  // Inside the text x is 14. The b spans 10 to 16 with its middle at 13, so the nearer edge is the
  // one after it, offset 2.
  EXPECT_EQ(t.selectionStart(), (Cursor{0, 2}));
  EXPECT_EQ(t.selectionEnd(), (Cursor{0, 2}));
  // x 3 is left of the middle of a, so the end goes to offset 0. The start stays where the button
  // went down, which means that after a drag the start can lie behind the end, unlike after
  // setSelection.
  mouse(Event::MouseDrag, 4 + 3, 3);  // right to left
  EXPECT_EQ(t.selectionStart(), (Cursor{0, 2}));
  EXPECT_EQ(t.selectionEnd(), (Cursor{0, 0}));
  EXPECT_TRUE(mouse(Event::MouseUp, 0, 0));
  EXPECT_TRUE(mouse(Event::MouseMove, 0, 0));
  EXPECT_EQ(t.selectionEnd(), (Cursor{0, 0}));
  key(t, Event::K_NoKey, 'z');  // the dragged range is ordered before the edit
  EXPECT_STREQ(t.text().c_str(), "zc\nab");
  // There is no top margin, so y 18 falls in the second line, which begins at 16. x 7 is past the
  // middle of a, 5, which gives offset 1.
  mouse(Event::MouseDown, 4 + 7, 16 + 2);  // second line, right half of a
  EXPECT_EQ(t.selectionStart(), (Cursor{1, 1}));
}

TEST(TextInput, LineEditDropsLineBreaksAndReportsReturn) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"one\r\ntwo", "onetwo"},
      {"plain", "plain"},
      {"\xE2\n\x82\xAC", "\xE2\x82\xAC"},  // a cut sequence before the break: bytes kept, break gone
      {"\xFF\r\x80x", "\xFF\x80x"},        // bytes that start no sequence are stepped over
  };
  for (const Case& c : cases) {
    TestLine l;
    l.setText(c.in);
    EXPECT_STREQ(l.text().c_str(), c.out) << c.in;
    // The std::string overload has to filter the same way as the one taking a C string.
    l.setText(std::string(c.in));
    EXPECT_STREQ(l.text().c_str(), c.out) << c.in;
  }
  TestLine l;
  l.setText("ab");
  int enters = 0;
  struct E {
    int* n;
    void on() { ++*n; }
  } e{&enters};
  l.onEnter.bind(&e, &E::on);
  EXPECT_TRUE(key(l, Event::K_Return, 13));
  // Return is the exception among the Ctrl keys: the line edit takes it and emits onEnter instead
  // of leaving it to an owner.
  EXPECT_TRUE(key(l, Event::K_Return, 13, Event::Modifier(Event::M_Ctrl | Event::M_Command)));
  EXPECT_EQ(enters, 2);
  EXPECT_STREQ(l.text().c_str(), "ab");
  // The c goes in front, since neither setText nor the two Returns moved the cursor from the
  // start.
  key(l, Event::K_NoKey, 'c');
  EXPECT_STREQ(l.text().c_str(), "cab");
}

TEST(TextInput, PaintsTheInputThenItsTextWithTheSelection) {
  std::vector<vantor_kit::DrawCall> draws;
  vantor_kit::RecordingPaintDevice dev;
  TextureAtlas atlas;
  for (bool line : {false, true}) {
    draws.clear();
    TestEdit te;
    TestLine le;
    AbstractTextInput& t = line ? static_cast<AbstractTextInput&>(le) : te;
    t.setStyle(new vantor_kit::RecordingStyle(&draws));
    if (line)
      le.setText("hello");
    else
      te.setText("hello");
    t.setSelection(1, 3);
    t.setTextColor(Color(1, 0, 0, 1));
    t.resize(120, 30);
    PaintEvent e(dev, atlas, 800, 600);
    WidgetTestAccess::paint(t, e);
    // Asserted before indexing: one call for the input itself and one for its text, in that order,
    // and nothing else.
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].what, "textinput");
    EXPECT_EQ(draws[0].element, Style::E_Background);
    EXPECT_EQ(draws[1].what, "text");
    EXPECT_EQ(draws[1].textElement, Style::TE_TextEditContent);
    EXPECT_EQ(draws[1].text, "hello");
    for (const auto& d : draws) {
      // Both calls get the full widget rectangle; the margins are passed beside it and are not
      // taken off beforehand.
      EXPECT_EQ(d.rect, Rect(0, 0, 120, 30));
      EXPECT_EQ(d.selectionStart, (Cursor{0, 1}));
      EXPECT_EQ(d.selectionEnd, (Cursor{0, 3}));
      // Addresses are compared, not values: the style must be given the input's own margins and
      // colour, not copies of them.
      EXPECT_EQ(d.margin, &t.margins());
      EXPECT_EQ(d.fontColor, &t.textColor());
      EXPECT_EQ(d.spacing, t.spacing());
    }
  }
}

// setText keeps the history: commands made on the old text are replayed on the new one through
// the model's checked cursors and must stay inside it.
TEST(TextInput, HistoryAcrossSetTextStaysInsideTheText) {
  TestEdit t;
  type(t, "abcdef");
  key(t, Event::K_Back);
  t.setText("x");
  EXPECT_GE(undoAll(t), 1);
  auto& redo = const_cast<Shortcut&>(*WidgetTestAccess::shortcuts(t)[1]);
  // Ten is more than the seven recorded steps, six letters and one Back, so redo also runs past
  // the end of its history.
  for (int i = 0; i < 10; ++i) redo.onActivated();
  // At most the six typed letters and the x of the new text can be there together.
  EXPECT_LE(t.text().size(), 7u);
  EXPECT_TRUE(t.text().isValid(t.selectionStart()) || t.text().size() == 0);
}

// Random keys, clicks, drags, texts (invalid UTF-8 among them) and undo or redo on a text edit:
// under the sanitizers nothing may read or write outside the text, and the selection stays valid.
TEST(TextInput, RandomEditingStaysConsistent) {
  // The fixed seed makes a failing run repeatable with the same build.
  std::mt19937 rng(20261215);
  // Valid characters of one, two and four bytes beside cut and stray ones. Neighbours can also
  // join: "\xE2\x82" followed by "\x80" is a whole three-byte character.
  const char* alphabet[] = {"a", "b", "\n", "\xC3\xA9", "\xF0\x9F\x98\x80", "\xE2\x82", "\x80", "\xFF"};
  for (int round = 0; round < 40; ++round) {
    TestEdit t;
    t.setFont(vantor_kit::textFont());
    t.resize(300, 200);
    auto& undo = const_cast<Shortcut&>(*WidgetTestAccess::shortcuts(t)[0]);
    auto& redo = const_cast<Shortcut&>(*WidgetTestAccess::shortcuts(t)[1]);
    for (int step = 0; step < 150; ++step) {
      switch (rng() % 9) {
        case 0: {
          std::string s;
          for (int n = rng() % 12; n > 0; --n) s += alphabet[rng() % 8];
          t.setText(s);
          break;
        }
        case 1:
          undo.onActivated();
          break;
        case 2:
          redo.onActivated();
          break;
        case 3: {
          // The casts to int come before the subtraction, so positions left of and above the input
          // become negative instead of wrapping. A drag may arrive without a press before it.
          MouseEvent e(int(rng() % 120) - 10, int(rng() % 80) - 10, Event::ButtonLeft, Event::M_NoModifier, 0,
                       0, rng() % 2 ? Event::MouseDown : Event::MouseDrag);
          if (e.type() == Event::MouseDown)
            t.mouseDownEvent(e);
          else
            t.mouseDragEvent(e);
          break;
        }
        case 4:
          key(t, rng() % 2 ? Event::K_Back : Event::K_Delete);
          break;
        case 5:
          key(t, rng() % 2 ? Event::K_Left : Event::K_Right, 0,
              rng() % 2 ? Event::M_Shift : Event::M_NoModifier);
          break;
        case 6:
          key(t, Event::K_Return, 13);
          break;
        case 7: {
          // The codes take one, two, three, four and again one byte in UTF-8, so inserted lengths
          // vary.
          const std::uint32_t codes[] = {'a', 0xE9, 0x20AC, 0x1F600, 0x7F};
          key(t, Event::K_NoKey, codes[rng() % 5]);
          break;
        }
        default:
          // Indices reach 19 and often lie past the end of the text, where setSelection has to
          // clamp them.
          t.setSelection(std::size_t(rng() % 20), std::size_t(rng() % 20));
          break;
      }
      const TextModel& m = t.text();
      // An empty model may have no lines at all, and then no cursor is valid, not even {0, 0}.
      if (m.size() > 0) {
        ASSERT_TRUE(m.isValid(t.text().clamp(t.selectionStart())));
        // Both ends must map to a byte inside the text or just behind its last one.
        ASSERT_LE(m.cursorCast(t.selectionStart()), m.size());
        ASSERT_LE(m.cursorCast(t.selectionEnd()), m.size());
      }
    }
  }
}

}  // namespace
