/*
 * Checks Button and CheckBox in two ways: directly, through setters, size hints and painting, and
 * through an EventDispatcher that works on a widget tree without a window. In the dispatcher tests
 * a fixture places one button in a root widget, sends mouse events in root coordinates and
 * collects the emitted signals in a Listener. In the painting and hint tests a recording style
 * writes its calls into vectors owned by the test, which then compares them with the button's own
 * state. Update flags are cleared before an action, so a set flag afterwards can only come from
 * that action.
 */
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/system/application.h>
#include <Vantor/system/eventdispatcher.h>
#include <Vantor/ui/controls/button.h>
#include <Vantor/ui/controls/checkbox.h>
#include <Vantor/ui/event.h>
#include <Vantor/ui/style.h>
#include <vantor_kit/fakeclock.h>
#include <vantor_kit/recordingpaintdevice.h>
#include <vantor_kit/recordingwidget.h>
#include <vantor_kit/textfont.h>
#include <vantor_kit/widgetfixtures.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "widgetaccess.h"

using namespace Vantor;
using vantor_kit::RecordingWidget;

namespace {

struct Listener {
  int clicks = 0;
  // Keeps the values and not just a count, so one comparison covers how often onChecked came, in
  // which order and with what state.
  std::vector<bool> checks;
  void click() { ++clicks; }
  void checked(bool v) { checks.push_back(v); }
};

void listen(Button& b, Listener& l) {
  // The signals hold the address of l, so the listener must stay alive and in place for as long as
  // b can emit.
  b.onClick.bind(&l, &Listener::click);
  b.onChecked.bind(&l, &Listener::checked);
}

// Whether f is the same font as g: the same faces at the same size.
bool sameFont(const Font& f, const Font& g) {
  // Fonts are compared by what they measure: the advance of one letter stands for the face, next
  // to the pixel size and the empty state.
  return f.pixelSize() == g.pixelSize() && f.isEmpty() == g.isEmpty() &&
         f.letterGeometry(U'e').advance.x == g.letterGeometry(U'e').advance.x;
}

TEST(Button, StartsAsAnUncheckedPushButtonOfTheStyleSize) {
  const Font appFont = vantor_kit::textFont(20);
  Application::setFont(appFont);
  Button b;
  // The application font is shared by the whole process, so it is reset at once. This also makes
  // the font check below meaningful: a button that looked the font up later would find the empty
  // one.
  Application::setFont(Font());
  EXPECT_EQ(b.margins(), Margin(4));
  EXPECT_EQ(b.sizeHint(), Size(27, 27));
  EXPECT_EQ(b.sizePolicy().typeH, Preferred);
  EXPECT_EQ(b.sizePolicy().typeV, Fixed);
  EXPECT_EQ(b.focusPolicy(), ClickFocus);
  EXPECT_TRUE(sameFont(b.font(), appFont));  // the application's font at construction, and kept
  EXPECT_EQ(b.buttonType(), Button::T_PushButton);
  EXPECT_FALSE(b.isPressed());
  EXPECT_EQ(b.isChecked(), Button::Unchecked);
  EXPECT_TRUE(b.icon().sprite(100, 100, Icon::ST_Normal).isEmpty());
  EXPECT_EQ(b.textColor(), Color(0, 0, 0, 0));
  EXPECT_TRUE(b.text().isEmpty());
  // Pins the numeric values of two enumerators, so inserting or reordering entries before them
  // shows up here.
  EXPECT_EQ(int(Button::T_CheckableButton), 3);
  EXPECT_EQ(int(Button::PartiallyChecked), 2);
}

TEST(Button, SettersRecomputeTheHintAndRepaint) {
  // Declared before the button and the icon, so it is destroyed after both of them.
  TextureAtlas atlas;
  Application::setFont(vantor_kit::textFont());
  Button b;
  Application::setFont(Font());
  struct Step {
    const char* what;
    std::function<void()> act;
    bool repaints;
    Size hint;
  };
  Icon icon;
  // One byte per pixel, as R8 needs: 10 wide and 6 high. The height of 6 is too small to raise the
  // hint above 27.
  const std::vector<std::uint8_t> px(10 * 6, 1);
  icon.set(Icon::ST_Normal, atlas.load(px.data(), 10, 6, TextureFormat::R8));
  // The steps build on each other, since all act on the same button and each hint includes what
  // earlier steps set. Four letters take 56, plus margins of 4 on both sides gives 64; at the
  // bigger font they take 112, so 120; the icon then adds its 10 and a gap of 2, giving 132.
  // Setting the type asks for no repaint, and neither does setting a check state that is already
  // in effect.
  const Step steps[] = {
      {"short text", [&] { b.setText("ab"); }, true, {27, 27}},                        // 16 + 8 is below 27
      {"long text", [&] { b.setText(std::string("eeee")); }, true, {64, 27}},          // 56 + 8
      {"bigger font", [&] { b.setFont(vantor_kit::textFont(32)); }, true, {120, 27}},  // height stays
      {"icon", [&] { b.setIcon(icon); }, true, {120 + 10 + 2, 27}},
      {"text colour", [&] { b.setTextColor(Color(1, 0, 0, 1)); }, true, {132, 27}},
      {"type", [&] { b.setButtonType(Button::T_ToolButton); }, false, {132, 27}},
      {"checked", [&] { b.setChecked(true); }, true, {132, 27}},
      {"checked again", [&] { b.setChecked(Button::Checked); }, false, {132, 27}},
      {"partial", [&] { b.setChecked(Button::PartiallyChecked); }, true, {132, 27}},
      {"unchecked", [&] { b.setChecked(false); }, true, {132, 27}},
  };
  Listener l;
  listen(b, l);
  for (const Step& s : steps) {
    // Drops the repaint request of the previous step, which would otherwise hide a step that asks
    // for none.
    WidgetTestAccess::clearUpdate(b);
    s.act();
    EXPECT_EQ(b.needToUpdate(), s.repaints) << s.what;
    EXPECT_EQ(b.sizeHint(), s.hint) << s.what;
  }
  EXPECT_EQ(b.buttonType(), Button::T_ToolButton);
  EXPECT_EQ(b.textColor(), Color(1, 0, 0, 1));
  EXPECT_EQ(l.checks.size(), 0u);  // setChecked never emits
  EXPECT_EQ(l.clicks, 0);
  EXPECT_EQ(b.font().pixelSize(), 32.f);
  EXPECT_STREQ(b.text().c_str(), "eeee");
}

// A root with a button at (10, 10), 50 x 20, fed through a dispatcher without a window.
struct ButtonDispatch : ::testing::Test {
  // Fake time, so the gap between two events is set by mouse() and does not depend on how fast the
  // test runs.
  vantor_kit::FakeClock clock{10000};
  RecordingWidget root;
  EventDispatcher d{root};
  Button* button = nullptr;
  // Shared by all buttons that add() makes, so a test that adds several has to reset it in
  // between.
  Listener l;
  // Large enough that the points used outside the button, such as (300, 300), still lie inside the
  // root.
  ButtonDispatch() { root.setGeometry(0, 0, 500, 500); }
  template <class T = Button>
  T& add() {
    auto& b = root.addWidget(new T);
    // Events are given in root coordinates, so a press at (20, 20) is (10, 10) inside the button.
    b.setGeometry(10, 10, 50, 20);
    button = &b;
    listen(b, l);
    return b;
  }
  void mouse(Event::Type t, int x, int y, Event::MouseButton b = Event::ButtonLeft) {
    MouseEvent e(x, y, b, Event::M_NoModifier, 0, 0, t);
    clock.advance(2000);  // never a double click
    // The type picks the dispatcher's entry point. Types other than these three are not sent,
    // though the clock has moved on by then.
    if (t == Event::MouseDown) d.dispatchMouseDown(root, e);
    if (t == Event::MouseUp) d.dispatchMouseUp(root, e);
    if (t == Event::MouseMove) d.dispatchMouseMove(root, e);
  }
};

TEST_F(ButtonDispatch, PressesReleasesClicksAndToggles) {
  struct Ev {
    Event::Type t;
    int x, y;
    Event::MouseButton b;
  };
  constexpr auto Down = Event::MouseDown, Up = Event::MouseUp, Move = Event::MouseMove;
  constexpr auto L = Event::ButtonLeft, R = Event::ButtonRight;
  // One run on a fresh button: it starts in state `from`, takes the events in order and must end
  // in state `to`, having emitted exactly `clicks` and `checks`.
  struct Case {
    const char* what;
    Button::Type type;
    Button::CheckState from;
    bool enabled;
    std::vector<Ev> events;
    int clicks;
    std::vector<bool> checks;
    Button::CheckState to;
  };
  // The far edges count as inside: a release at x = 60 is 60 - 10 = 50 in the button, equal to its
  // width, and clicks, while y = 31 gives 21, more than the height of 20, and does not. A click
  // needs the left button, but a checkable button also toggles on the right one, without a click.
  // A second button pressed while the left is held cancels the click. From the partial state a
  // toggle goes to checked, not to unchecked.
  const Case cases[] = {
      {"click",
       Button::T_PushButton,
       Button::Unchecked,
       true,
       {{Down, 20, 20, L}, {Up, 20, 20, L}},
       1,
       {},
       Button::Unchecked},
      {"release on the right edge",
       Button::T_PushButton,
       Button::Unchecked,
       true,
       {{Down, 20, 20, L}, {Up, 60, 20, L}},
       1,
       {},
       Button::Unchecked},
      {"release on the bottom edge",
       Button::T_PushButton,
       Button::Unchecked,
       true,
       {{Down, 20, 20, L}, {Up, 20, 30, L}},
       1,
       {},
       Button::Unchecked},
      {"release at x = -1",
       Button::T_PushButton,
       Button::Unchecked,
       true,
       {{Down, 20, 20, L}, {Up, 9, 20, L}},
       0,
       {},
       Button::Unchecked},
      {"release past the bottom",
       Button::T_PushButton,
       Button::Unchecked,
       true,
       {{Down, 20, 20, L}, {Up, 20, 31, L}},
       0,
       {},
       Button::Unchecked},
      {"drag out",
       Button::T_PushButton,
       Button::Unchecked,
       true,
       {{Down, 20, 20, L}, {Move, 200, 200, L}, {Up, 200, 200, L}},
       0,
       {},
       Button::Unchecked},
      {"right button",
       Button::T_PushButton,
       Button::Unchecked,
       true,
       {{Down, 20, 20, R}, {Up, 20, 20, R}},
       0,
       {},
       Button::Unchecked},
      {"another button cancels",
       Button::T_PushButton,
       Button::Unchecked,
       true,
       {{Down, 20, 20, L}, {Down, 20, 20, R}, {Up, 20, 20, L}},
       0,
       {},
       Button::Unchecked},
      {"disabled",
       Button::T_PushButton,
       Button::Unchecked,
       false,
       {{Down, 20, 20, L}, {Up, 20, 20, L}},
       0,
       {},
       Button::Unchecked},
      {"checkable click",
       Button::T_CheckableButton,
       Button::Unchecked,
       true,
       {{Down, 20, 20, L}, {Up, 20, 20, L}},
       1,
       {true},
       Button::Checked},
      {"checkable right",
       Button::T_CheckableButton,
       Button::Unchecked,
       true,
       {{Down, 20, 20, R}, {Up, 20, 20, R}},
       0,
       {true},
       Button::Checked},
      {"checkable off",
       Button::T_CheckableButton,
       Button::Checked,
       true,
       {{Down, 20, 20, L}, {Up, 20, 20, L}},
       1,
       {false},
       Button::Unchecked},
      {"partial becomes checked",
       Button::T_CheckableButton,
       Button::PartiallyChecked,
       true,
       {{Down, 20, 20, L}, {Up, 20, 20, L}},
       1,
       {true},
       Button::Checked},
      {"checkable outside",
       Button::T_CheckableButton,
       Button::Unchecked,
       true,
       {{Down, 20, 20, L}, {Up, 70, 20, L}},
       0,
       {},
       Button::Unchecked},
      {"checkable disabled",
       Button::T_CheckableButton,
       Button::Unchecked,
       false,
       {{Down, 20, 20, L}, {Up, 20, 20, L}},
       0,
       {},
       Button::Unchecked},
  };
  for (const Case& k : cases) {
    // Assigning keeps the listener's address and only clears its contents, so the add() that
    // follows binds to an empty record.
    l         = Listener();
    Button& b = add();
    b.setButtonType(k.type);
    // Setting the state from code emits nothing, so the starting state leaves no entry in
    // l.checks.
    b.setChecked(k.from);
    b.setEnabled(k.enabled);
    for (const Ev& e : k.events) mouse(e.t, e.x, e.y, e.b);
    EXPECT_EQ(l.clicks, k.clicks) << k.what;
    EXPECT_EQ(l.checks, k.checks) << k.what;
    EXPECT_EQ(b.isChecked(), k.to) << k.what;
    // Holds for cancelled presses too: dragging out, releasing outside or pressing another button
    // must not leave the button looking pressed.
    EXPECT_FALSE(b.isPressed()) << k.what;
    // Presses never fall through to the root.
    EXPECT_TRUE(root.callsOf("mouseDown").empty()) << k.what;
    // The next case puts its button at the same rectangle, so this one has to go first or it could
    // take part in the next dispatch.
    delete &b;
  }
}

TEST_F(ButtonDispatch, PressedLookFollowsTheLeftButtonAndRepaints) {
  Button& b = add();
  WidgetTestAccess::clearUpdate(b);
  mouse(Event::MouseDown, 20, 20, Event::ButtonLeft);
  EXPECT_TRUE(b.isPressed());
  EXPECT_TRUE(b.needToUpdate());
  WidgetTestAccess::clearUpdate(b);
  // The root is cleared along with the button, so no request from the previous stage is pending in
  // either widget.
  WidgetTestAccess::clearUpdate(root);
  // The left button is still down here. The second press ends the pressed look at once, without
  // waiting for a release, which is the visible side of the cancelled click in the table above.
  mouse(Event::MouseDown, 20, 20, Event::ButtonRight);
  EXPECT_FALSE(b.isPressed());
  EXPECT_TRUE(b.needToUpdate());
  WidgetTestAccess::clearUpdate(b);
  WidgetTestAccess::clearUpdate(root);
  mouse(Event::MouseDown, 20, 20, Event::ButtonRight);  // no change, no repaint
  EXPECT_FALSE(b.needToUpdate());
  // Releases both buttons, so the moves that follow are plain hovering and not a drag with a
  // button held.
  mouse(Event::MouseUp, 20, 20, Event::ButtonRight);
  mouse(Event::MouseUp, 20, 20, Event::ButtonLeft);

  // Entering and leaving repaint: the hover look comes from the state.
  WidgetTestAccess::clearUpdate(b);
  WidgetTestAccess::clearUpdate(root);
  mouse(Event::MouseMove, 30, 15, Event::ButtonNone);
  EXPECT_TRUE(b.isMouseOver());
  EXPECT_TRUE(b.needToUpdate());
  WidgetTestAccess::clearUpdate(b);
  WidgetTestAccess::clearUpdate(root);
  mouse(Event::MouseMove, 300, 300, Event::ButtonNone);
  EXPECT_FALSE(b.isMouseOver());
  EXPECT_TRUE(b.needToUpdate());
}

// Acts on its clicks instead of emitting.
struct OwnClick : Button {
  int own = 0;
  // Does not call the base version, so onClick stays silent. A subclass can thereby take over the
  // click without touching the press and release handling.
  void emitClick() override { ++own; }
};

TEST_F(ButtonDispatch, DerivedButtonsTakeTheClick) {
  // add() still binds l to this button's onClick, so the zero in l.clicks shows that the override
  // replaced the emission.
  OwnClick& b = add<OwnClick>();
  mouse(Event::MouseDown, 20, 20);
  mouse(Event::MouseUp, 20, 20);
  EXPECT_EQ(b.own, 1);
  EXPECT_EQ(l.clicks, 0);
}

// A handler that removes its button: the deletion waits for the dispatch to end.
struct Remover {
  Button* b = nullptr;
  int calls = 0;
  void click() {
    ++calls;
    WidgetTestAccess::deleteLater(*b);
  }
};

TEST_F(ButtonDispatch, AClickHandlerMayDeleteItsButtonLater) {
  Button& b = add();
  // Checkable, so the one release has both a click and a check change to report, although a
  // handler asks for deletion during it.
  b.setButtonType(Button::T_CheckableButton);
  Remover r;
  r.b = &b;
  // Slots run in the order they were connected, so l, bound in add(), hears the click before the
  // remover does.
  b.onClick.bind(&r, &Remover::click);
  mouse(Event::MouseDown, 20, 20);
  mouse(Event::MouseUp, 20, 20);
  EXPECT_EQ(r.calls, 1);
  // The button is already gone when the release returns from the dispatcher; no turn of an event
  // loop is needed.
  EXPECT_EQ(root.widgetsCount(), 0u);
  EXPECT_EQ(l.checks, std::vector<bool>{true});
}

TEST(CheckBox, IsACheckableButton) {
  CheckBox c;
  EXPECT_EQ(c.buttonType(), Button::T_CheckableButton);
  EXPECT_EQ(c.sizeHint(), Size(27, 27));
  EXPECT_EQ(c.margins(), Margin(4));
}

// Every control paints through the style in effect with its own state, its rectangle and extras
// built from itself.
TEST(ButtonPainting, ButtonAndCheckBoxAskTheStyle) {
  std::vector<vantor_kit::DrawCall> draws;
  vantor_kit::RecordingPaintDevice dev;
  TextureAtlas atlas;
  for (bool check : {false, true}) {
    draws.clear();
    dev.calls.clear();
    Button plain;
    CheckBox box;
    // Both operands are Button lvalues, so this yields a reference to one of the two widgets and
    // copies nothing.
    Button& b = check ? static_cast<Button&>(box) : plain;
    b.setStyle(new vantor_kit::RecordingStyle(&draws));
    b.resize(60, 25);
    b.setText("ab");
    b.setTextColor(Color(0, 1, 0, 1));
    // The partial state, the colour and the odd size differ from the defaults, so a style call
    // filled with default values would fail the checks below.
    b.setChecked(Button::PartiallyChecked);
    PaintEvent e(dev, atlas, 800, 600);
    WidgetTestAccess::paint(b, e);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].what, check ? "checkbox" : "button");
    // Compared by address, as are the model, margin, icon and colour below: the style must be
    // handed the button's own members, not equal copies.
    EXPECT_EQ(draws[0].widget, static_cast<const void*>(&b));
    EXPECT_EQ(draws[0].element, Style::E_Background);
    EXPECT_EQ(draws[1].what, "text");
    EXPECT_EQ(draws[1].textElement, check ? Style::TE_CheckboxTitle : Style::TE_ButtonTitle);
    EXPECT_EQ(draws[1].model, &b.text());
    EXPECT_EQ(draws[1].text, "ab");
    for (const vantor_kit::DrawCall& c : draws) {
      EXPECT_EQ(c.rect, Rect(0, 0, 60, 25));
      EXPECT_EQ(c.state.checked, Button::PartiallyChecked);
      EXPECT_EQ(c.state.button, check ? Button::T_CheckableButton : Button::T_PushButton);
      EXPECT_EQ(c.margin, &b.margins());
      EXPECT_EQ(c.icon, &b.icon());
      EXPECT_EQ(c.fontColor, &b.textColor());
      EXPECT_EQ(c.spacing, b.spacing());
      // An equal start and end means that no text is selected.
      EXPECT_EQ(c.selectionStart, c.selectionEnd);
    }
    // The device is opened with the 800 x 600 of the paint event, not with the button's 60 x 25.
    EXPECT_EQ(dev.calls.front(), "begin preserve 800x600");
  }
}

// The hint asks the style with the title and the button's extras; the polish of a new style
// recomputes it with that style's metrics.
struct TallButtons : vantor_kit::RecordingStyle {
  using RecordingStyle::RecordingStyle;
  // metrics() is const and returns a reference, so the changed metrics need a member that outlives
  // the call, and a mutable one to be written there.
  mutable UiMetrics big;
  const UiMetrics& metrics() const override {
    big.buttonSize = 40;
    return big;
  }
};

TEST(ButtonSizeHint, FromTheStyleOnEveryChangeAndPolish) {
  std::vector<vantor_kit::DrawCall> draws;
  std::vector<vantor_kit::SizeHintCall> hints;
  Button b;
  b.setText("x");
  b.setStyle(new TallButtons(&draws, nullptr, &hints));
  // The text was set before this style was installed, so that recomputation is not in the list and
  // the single entry comes from setStyle itself.
  ASSERT_EQ(hints.size(), 1u);  // the polish
  EXPECT_EQ(b.sizeHint(), Size(40, 40));
  // Refers into a vector that grows with the setters further down and may then move its elements,
  // so h must not be read after them.
  const vantor_kit::SizeHintCall& h = hints[0];
  EXPECT_EQ(h.what, "button");
  EXPECT_EQ(h.widget, static_cast<const void*>(&b));
  EXPECT_EQ(h.element, Style::E_Background);
  EXPECT_EQ(h.model, &b.text());
  EXPECT_EQ(h.text, "x");
  EXPECT_EQ(h.margin, &b.margins());
  EXPECT_EQ(h.icon, &b.icon());
  b.setText("yy");
  b.setFont(vantor_kit::textFont());
  b.setIcon(Icon());
  b.setTextColor(Color(1, 1, 1, 1));  // no hint for a colour
  // The polish gave one entry, and text, font and icon one each: 1 + 3 = 4.
  ASSERT_EQ(hints.size(), 4u);
  EXPECT_EQ(hints[1].text, "yy");
}

}  // namespace
