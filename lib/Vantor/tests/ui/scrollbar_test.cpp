/*
 * Tests the scroll bar's arithmetic and input handling by calling its event handlers directly,
 * without a window or dispatcher. Most cases use a bar 27 wide and 200 long with two 27-pixel
 * arrows, which leaves a track of 146 pixels and, with the default thumb of 40, a travel of 106. A
 * press is first matched to an element, which then decides between a step, a repeated step and a
 * thumb drag. Value changes are observed through the bar's signals, layout through its element
 * rectangles, and painting through a style that logs its calls. Tests of held presses also need
 * the fake clock and a manual timer call, because no event loop runs.
 */
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/ui/controls/scrollbar.h>
#include <Vantor/ui/event.h>
#include <Vantor/ui/style.h>
#include <vantor_kit/fakeclock.h>
#include <vantor_kit/recordingpaintdevice.h>
#include <vantor_kit/widgetfixtures.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "applicationaccess.h"
#include "widgetaccess.h"

using namespace Vantor;

namespace {

// Redeclares the handlers as public so that the tests can call them, and inherits the
// constructors.
struct TestBar : ScrollBar {
  using ScrollBar::mouseDownEvent;
  using ScrollBar::mouseDragEvent;
  using ScrollBar::mouseUpEvent;
  using ScrollBar::mouseWheelEvent;
  using ScrollBar::ScrollBar;
};

// Keeps the emitted values and orientations in order, so a test can show both what was emitted and
// that a call emitted nothing.
struct Values {
  std::vector<int> v;
  std::vector<Orientation> o;
  void value(int x) { v.push_back(x); }
  void orient(Orientation x) { o.push_back(x); }
  void listen(ScrollBar& b) {
    b.onValueChanged.bind(this, &Values::value);
    b.onOrientationChanged.bind(this, &Values::orient);
  }
};

// A style that shows only some of the bar's elements.
struct PartialStyle : vantor_kit::RecordingStyle {
  // The log may be null when a test needs the layout but not the drawing.
  PartialStyle(std::vector<vantor_kit::DrawCall>* log, Element shown) : RecordingStyle(log), shown(shown) {}
  Element visibleElements() const override { return shown; }
  Element shown;
};

// Coordinates are local to the bar, as the event goes straight to its handler.
void press(TestBar& b, int x, int y, Event::MouseButton btn = Event::ButtonLeft) {
  MouseEvent e(x, y, btn, Event::M_NoModifier, 0, 0, Event::MouseDown);
  b.mouseDownEvent(e);
}
// Needs an earlier press on the same bar, which sets what is being dragged and where the thumb was
// grabbed.
void drag(TestBar& b, int x, int y) {
  MouseEvent e(x, y, Event::ButtonLeft, Event::M_NoModifier, 0, 0, Event::MouseDrag);
  b.mouseDragEvent(e);
}
void release(TestBar& b, int x, int y) {
  MouseEvent e(x, y, Event::ButtonLeft, Event::M_NoModifier, 0, 0, Event::MouseUp);
  b.mouseUpEvent(e);
}

TEST(ScrollBar, DefaultsAndOrientation) {
  Values l;
  TestBar b(Vertical);
  l.listen(b);
  EXPECT_EQ(b.minValue(), 0);
  EXPECT_EQ(b.maxValue(), 100);
  EXPECT_EQ(b.smallStep(), 10);
  EXPECT_EQ(b.largeStep(), 20);
  EXPECT_EQ(b.value(), 0);
  EXPECT_EQ(b.centralButtonSize(), 40);
  EXPECT_EQ(b.sizeHint(), Size(27, 27));
  EXPECT_EQ(b.sizePolicy().typeH, Fixed);
  EXPECT_EQ(b.sizePolicy().typeV, Preferred);
  EXPECT_EQ(int(b.visibleElements()), ScrollBar::Elt_Inc | ScrollBar::Elt_Dec | ScrollBar::Elt_Cen);
  EXPECT_EQ(int(ScrollBar::Elt_DecL), 32);

  // Clears the pending repaint left by construction, so the flag below reflects the orientation
  // call alone.
  WidgetTestAccess::clearUpdate(b);
  b.setOrientation(Vertical);  // the same: nothing
  EXPECT_TRUE(l.o.empty());
  EXPECT_FALSE(b.needToUpdate());
  // Turning the bar swaps the policies too: it is fixed across its axis and preferred along it.
  b.setOrientation(Horizontal);
  EXPECT_EQ(l.o, std::vector<Orientation>{Horizontal});
  EXPECT_TRUE(b.needToUpdate());
  EXPECT_EQ(b.sizePolicy().typeH, Preferred);
  EXPECT_EQ(b.sizePolicy().typeV, Fixed);

  // A polish with a style of other metrics gives its square hint, and the default one again.
  struct Big : vantor_kit::RecordingStyle {
    using RecordingStyle::RecordingStyle;
    // metrics() is const and returns a reference, so the changed copy has to be a mutable member
    // that outlives the call.
    mutable UiMetrics m;
    const UiMetrics& metrics() const override {
      m.scrollbarSize = 31;
      return m;
    }
  };
  b.setStyle(new Big(nullptr));
  EXPECT_EQ(b.sizeHint(), Size(31, 31));
  b.setStyle(new vantor_kit::RecordingStyle(nullptr));
  EXPECT_EQ(b.sizeHint(), Size(27, 27));
}

// The expected steps follow the span: a hundredth of it, held to 1..10, for the small step, and a
// tenth, held to 1..20, for the large one. A span of 199 gives 1 and 19, 200 gives 2 and 20, and
// 999 gives 9 and 20. Reversed bounds are swapped, so 50 and 10 become 10..50 with steps 1 and 4.
TEST(ScrollBar, RangeSetsStepsAndClampsTheValue) {
  struct Case {
    int min, max;
    int lo, hi, small, large;
  };
  const Case cases[] = {
      {50, 10, 10, 50, 1, 4},     {0, 150, 0, 150, 1, 15}, {0, 500, 0, 500, 5, 20},
      {0, 5000, 0, 5000, 10, 20}, {0, 19, 0, 19, 1, 1},    {0, 20, 0, 20, 1, 2},
      {0, 199, 0, 199, 1, 19},    {0, 200, 0, 200, 2, 20}, {0, 999, 0, 999, 9, 20},
      {0, 1000, 0, 1000, 10, 20}, {5, 5, 5, 5, 1, 1},      {INT_MIN, INT_MAX, INT_MIN, INT_MAX, 10, 20},
  };
  for (const Case& c : cases) {
    Values l;
    ScrollBar b(Horizontal);
    l.listen(b);
    b.setRange(c.min, c.max);
    EXPECT_EQ(b.minValue(), c.lo) << c.min << ".." << c.max;
    EXPECT_EQ(b.maxValue(), c.hi) << c.min << ".." << c.max;
    // The widest case spans 4294967295, which does not fit an int, so the subtraction is done in
    // 64 bits.
    EXPECT_EQ(b.range(), std::int64_t(c.hi) - c.lo) << c.min << ".." << c.max;
    EXPECT_EQ(b.smallStep(), c.small) << c.min << ".." << c.max;
    EXPECT_EQ(b.largeStep(), c.large) << c.min << ".." << c.max;
    // The bar starts at 0, and no case has an upper bound below 0, so just a positive lower bound
    // moves the value; 10..50 lifts it to 10 and emits that once.
    const int expect = c.lo > 0 ? c.lo : 0;
    EXPECT_EQ(b.value(), expect);
    EXPECT_EQ(l.v, expect == 0 ? std::vector<int>{} : std::vector<int>{expect});
  }
}

TEST(ScrollBar, SettersClampAndEmitOnlyOnChange) {
  Values l;
  ScrollBar b(Vertical);
  l.listen(b);
  b.setValue(30);
  b.setValue(30);
  b.setValue(500);
  b.setValue(-5);
  // The second 30 changes nothing and is silent; 500 is clamped to 100 and -5 to 0, and the
  // clamped numbers are what gets emitted.
  EXPECT_EQ(l.v, (std::vector<int>{30, 100, 0}));
  // Negative steps are stored as 0, so a step cannot reverse its direction.
  b.setSmallStep(-3);
  b.setLargeStep(-1);
  EXPECT_EQ(b.smallStep(), 0);
  EXPECT_EQ(b.largeStep(), 0);
  // A thumb of 10 pixels is not accepted and the size stays at 40, while 70 is taken as given.
  b.setCentralButtonSize(10);
  EXPECT_EQ(b.centralButtonSize(), 40);
  b.setCentralButtonSize(70);
  EXPECT_EQ(b.centralButtonSize(), 70);
  WidgetTestAccess::clearUpdate(b);
  b.hideArrowButtons();
  EXPECT_TRUE(b.needToUpdate());
  EXPECT_EQ(int(b.visibleElements()), ScrollBar::Elt_Cen);
  WidgetTestAccess::clearUpdate(b);
  b.showArrawButtons();
  EXPECT_TRUE(b.needToUpdate());
  EXPECT_EQ(int(b.visibleElements()), ScrollBar::Elt_Inc | ScrollBar::Elt_Dec | ScrollBar::Elt_Cen);
}

// The thumb's offset is its travel times the value's share of the range. With both arrows the
// travel is 146 - 40 = 106, so value 50 gives 27 + 53 = 80 and value 100 gives 27 + 106 = 133.
// Without arrows the track is the full 200 and the travel 160, which puts value 50 at 80 again.
TEST(ScrollBar, ElementRectanglesAlongEitherAxis) {
  struct Case {
    const char* what;
    Orientation o;
    Size size;
    Style::Element shown;
    int value;
    Rect dec, inc, space, cen;
  };
  const auto all     = Style::E_All;
  const auto cenOnly = Style::E_CentralButton;
  // These belong to a vertical bar; a horizontal one given this mask shows no arrows and its track
  // takes the whole length.
  const auto vArrows = Style::Element(Style::E_ArrowUp | Style::E_ArrowDown);
  const Case cases[] = {
      {"vertical at 0",
       Vertical,
       {27, 200},
       all,
       0,
       {0, 0, 27, 27},
       {0, 173, 27, 27},
       {0, 27, 27, 146},
       {0, 27, 27, 40}},
      {"vertical at 50",
       Vertical,
       {27, 200},
       all,
       50,
       {0, 0, 27, 27},
       {0, 173, 27, 27},
       {0, 27, 27, 146},
       {0, 80, 27, 40}},
      {"vertical at the end",
       Vertical,
       {27, 200},
       all,
       100,
       {0, 0, 27, 27},
       {0, 173, 27, 27},
       {0, 27, 27, 146},
       {0, 133, 27, 40}},
      {"horizontal at 50",
       Horizontal,
       {200, 27},
       all,
       50,
       {0, 0, 27, 27},
       {173, 0, 27, 27},
       {27, 0, 146, 27},
       {80, 0, 40, 27}},
      {"horizontal arrows of the other axis",
       Horizontal,
       {200, 27},
       Style::Element(vArrows | cenOnly),
       50,
       {},
       {},
       {0, 0, 200, 27},
       {80, 0, 40, 27}},
      {"thumb only", Vertical, {27, 200}, cenOnly, 50, {}, {}, {0, 0, 27, 200}, {0, 80, 27, 40}},
      {"arrows only", Vertical, {27, 200}, vArrows, 50, {0, 0, 27, 27}, {0, 173, 27, 27}, {}, {}},
      {"shorter than two arrows",
       Vertical,
       {27, 30},
       all,
       50,
       {0, 0, 27, 27},
       {0, 27, 27, 27},
       {0, 27, 27, 0},
       {0, 27, 27, 0}},
  };
  // In the 30-pixel case the second arrow would start at 3, inside the first, so it is placed at
  // 27 instead, beyond the bar's end; the track and thumb shrink to length 0.
  for (const Case& c : cases) {
    TestBar b(c.o);
    b.setStyle(new PartialStyle(nullptr, c.shown));
    b.resize(c.size);
    b.setValue(c.value);
    EXPECT_EQ(b.elementRect(ScrollBar::Elt_Dec), c.dec) << c.what;
    EXPECT_EQ(b.elementRect(ScrollBar::Elt_Inc), c.inc) << c.what;
    EXPECT_EQ(b.elementRect(ScrollBar::Elt_Space), c.space) << c.what;
    EXPECT_EQ(b.elementRect(ScrollBar::Elt_Cen), c.cen) << c.what;
    EXPECT_EQ(b.centralAreaSize(), c.o == Vertical ? c.space.h : c.space.w) << c.what;
  }
}

TEST(ScrollBar, EmptyRangeKeepsTheThumbAtTheTrackStart) {
  TestBar b(Vertical);
  b.resize(27, 200);
  // Minimum and maximum are equal, so there is no span to divide by when placing the thumb; it
  // rests at 27, right after the arrow.
  b.setRange(7, 7);
  EXPECT_EQ(b.elementRect(ScrollBar::Elt_Cen), Rect(0, 27, 27, 40));
  press(b, 10, 40);  // on the thumb: a drag has nothing to divide either
  drag(b, 10, 150);
  EXPECT_EQ(b.value(), 7);
}

// Bounds include the far edge, so neighbours overlap and the order of the checks decides: y = 27
// is both the arrow's end and the track's start, and the arrow wins. The thumb from 80 to 120
// still owns 120, and 121 is the track after it. The track parts look at the long axis alone, so x
// = 28 at y = 130 still hits one, while x = 28 beside the thumb hits nothing.
TEST(ScrollBar, HitTestOrderAndInclusiveBounds) {
  TestBar b(Vertical);
  b.resize(27, 200);
  b.setValue(50);  // thumb over 80..120
  struct Case {
    Point p;
    ScrollBar::Elements e;
  };
  const Case cases[] = {
      {{10, 0}, ScrollBar::Elt_Dec},    {{27, 27}, ScrollBar::Elt_Dec},   {{10, 173}, ScrollBar::Elt_Inc},
      {{27, 200}, ScrollBar::Elt_Inc},  {{10, 28}, ScrollBar::Elt_DecL},  {{10, 79}, ScrollBar::Elt_DecL},
      {{10, 80}, ScrollBar::Elt_Cen},   {{10, 120}, ScrollBar::Elt_Cen},  {{10, 121}, ScrollBar::Elt_IncL},
      {{10, 172}, ScrollBar::Elt_IncL}, {{28, 100}, ScrollBar::Elt_None}, {{28, 130}, ScrollBar::Elt_IncL},
  };
  for (const Case& c : cases) EXPECT_EQ(int(b.elementAt(c.p)), int(c.e)) << c.p.x << "," << c.p.y;
}

TEST(ScrollBar, PressStepsOnceAndRepeatsWhileHeld) {
  struct Case {
    const char* what;
    int y;
    int from, to;
  };
  // Range 0..1000: small step 10, large step 20; thumb at 50.. for value 0 -> 27 + 0.
  const Case cases[] = {
      {"down arrow", 180, 500, 510},  {"up arrow", 10, 500, 490}, {"track after", 190 - 20, 0, 20},
      {"track before", 30, 500, 480}, {"thumb", 40, 0, 0},
  };
  // Created before the bars so that the presses start their repeat timers on fake time.
  vantor_kit::FakeClock clock(50000);
  for (const Case& c : cases) {
    TestBar b(Vertical);
    b.resize(27, 200);
    b.setRange(0, 1000);
    // At 500 of 1000 the thumb covers 80..120, so y = 30 is the track before it; at 0 it covers
    // 27..67, so y = 170 is the track after it and y = 40 is the thumb itself.
    b.setValue(c.from);
    WidgetTestAccess::clearUpdate(b);
    press(b, 10, c.y);
    EXPECT_EQ(b.value(), c.to) << c.what;
    // Holds for the thumb as well, where the value stays: the pressed look alone needs a repaint.
    EXPECT_TRUE(b.needToUpdate()) << c.what;
    // Stops the repeat, so no timer of this case runs into the next.
    release(b, 10, c.y);
  }

  // Holding on the track after the thumb keeps stepping every 50 ms, past the mouse too.
  TestBar b(Vertical);
  b.resize(27, 200);
  b.setRange(0, 200);
  Values l;
  l.listen(b);
  press(b, 10, 150);
  for (int i = 0; i < 12; ++i) {
    clock.advance(49);
    // No event loop runs here, so due timers fire when this is called.
    ApplicationTestAccess::onTimer();
    clock.advance(1);
    ApplicationTestAccess::onTimer();
  }
  // The press itself gives 20 and nine repeats reach 200; further repeats are clamped and emit
  // nothing. At 160 the thumb covers about 111..151 and is already under the mouse at 150, yet the
  // stepping goes on.
  EXPECT_EQ(l.v, (std::vector<int>{20, 40, 60, 80, 100, 120, 140, 160, 180, 200}));
  release(b, 10, 150);
  // Moves away from the maximum, as a timer still running would otherwise be hidden by the clamp.
  b.setValue(0);
  clock.advance(500);
  ApplicationTestAccess::onTimer();
  EXPECT_EQ(b.value(), 0);  // the release stopped the timer
}

// The grab offset of 10 is kept during the drag. At y = 90 the thumb's top is 80, which is 53 of
// 106 pixels and so value 50; at y = 64 it is 27 of 106, or 25.47, cut to 25. Positions beyond the
// track end at 0 or 100.
TEST(ScrollBar, ThumbDragFollowsTheMouseWithinTheTrack) {
  struct Case {
    int y;
    int value;
  };
  // Thumb 27..67 at value 0, pressed 10 below its top; the track leaves 106 pixels of travel.
  const Case cases[] = {{90, 50}, {37, 0}, {-50, 0}, {1000, 100}, {64, 25}};
  for (const Case& c : cases) {
    TestBar b(Vertical);
    b.resize(27, 200);
    press(b, 10, 37);
    drag(b, 10, c.y);
    EXPECT_EQ(b.value(), c.value) << c.y;
  }
  // A drag that did not start on the thumb moves nothing; a thumb filling the track neither.
  TestBar b(Vertical);
  b.resize(27, 200);
  // Lands on the track after the thumb, so it makes one large step and starts no thumb drag.
  press(b, 10, 150);
  const int after = b.value();
  drag(b, 10, 30);
  EXPECT_EQ(b.value(), after);
  release(b, 10, 30);
  b.setValue(0);
  // A thumb longer than the 146-pixel track leaves no travel, so the drag has no distance to turn
  // into a value.
  b.setCentralButtonSize(500);
  press(b, 10, 40);
  drag(b, 10, 150);
  EXPECT_EQ(b.value(), 0);
}

// A positive delta lowers the value and a negative one raises it, here by the default large step
// of 20, and a horizontal bar responds just like a vertical one.
TEST(ScrollBar, WheelStepsByTheLargeStepUnlessDisabled) {
  struct Case {
    int delta;
    bool enabled;
    int value;
  };
  const Case cases[] = {{120, true, 30}, {-120, true, 70}, {0, true, 50}, {-120, false, 50}};
  for (const Case& c : cases) {
    TestBar b(Horizontal);
    b.setValue(50);
    b.setEnabled(c.enabled);
    MouseEvent e(5, 5, Event::ButtonNone, Event::M_NoModifier, c.delta, 0, Event::MouseWheel);
    b.mouseWheelEvent(e);
    EXPECT_EQ(b.value(), c.value) << c.delta << c.enabled;
    // Also true for a zero delta and for a disabled bar: the bar keeps the event from its parent
    // even when it does not scroll.
    EXPECT_TRUE(e.isAccepted());
  }
}

// Stepping past either limit of int must end at the limit, not wrap around, and a span wider than
// int must still map to pixels and back.
TEST(ScrollBar, ExtremeRangesClampWithoutOverflow) {
  TestBar b(Vertical);
  b.resize(27, 200);
  b.setRange(INT_MIN, INT_MAX);
  b.setValue(INT_MAX);
  press(b, 10, 190);  // down arrow
  release(b, 10, 190);
  EXPECT_EQ(b.value(), INT_MAX);
  // The full travel is used even with this span: 27 + 106 = 133.
  EXPECT_EQ(b.elementRect(ScrollBar::Elt_Cen), Rect(0, 133, 27, 40));
  b.setValue(INT_MIN);
  press(b, 10, 5);
  release(b, 10, 5);
  EXPECT_EQ(b.value(), INT_MIN);
  b.setLargeStep(INT_MAX);
  // One above the minimum with a step of INT_MAX: the plain int difference would overflow, so the
  // result has to be clamped to INT_MIN.
  b.setValue(INT_MIN + 1);
  MouseEvent up(5, 5, Event::ButtonNone, Event::M_NoModifier, 120, 0, Event::MouseWheel);
  b.mouseWheelEvent(up);
  EXPECT_EQ(b.value(), INT_MIN);
  b.setValue(INT_MAX - 1);
  MouseEvent down(5, 5, Event::ButtonNone, Event::M_NoModifier, -120, 0, Event::MouseWheel);
  b.mouseWheelEvent(down);
  EXPECT_EQ(b.value(), INT_MAX);
  b.setValue(0);
  // Takes the thumb's position from the bar and presses one pixel inside it, so that the press
  // grabs the thumb and does not step.
  press(b, 10, b.elementRect(ScrollBar::Elt_Cen).y + 1);
  drag(b, 10, 1000);
  EXPECT_EQ(b.value(), INT_MAX);
  drag(b, 10, -1000);
  EXPECT_EQ(b.value(), INT_MIN);
}

// The order is fixed: background, increasing arrow, decreasing arrow, thumb. Later elements paint
// over earlier ones where they overlap.
TEST(ScrollBar, PaintsBackgroundThenEachElementWithItsOwnPainter) {
  std::vector<vantor_kit::DrawCall> draws;
  vantor_kit::RecordingPaintDevice dev;
  TextureAtlas atlas;
  for (Orientation o : {Vertical, Horizontal}) {
    draws.clear();
    dev.calls.clear();
    TestBar b(o);
    b.setStyle(new vantor_kit::RecordingStyle(&draws));
    b.resize(o == Vertical ? Size(27, 200) : Size(200, 27));
    // The press is left held so the arrow paints as pressed. Its step down from 0 is clamped, so
    // the thumb stays at the start of the track.
    press(b, 5, 5);  // the up or left arrow
    PaintEvent e(dev, atlas, 800, 600);
    WidgetTestAccess::paint(b, e);
    ASSERT_EQ(draws.size(), 4u);
    const Style::Element expect[] = {
        Style::E_Background, o == Vertical ? Style::E_ArrowDown : Style::E_ArrowRight,
        o == Vertical ? Style::E_ArrowUp : Style::E_ArrowLeft, Style::E_CentralButton};
    const Rect rects[] = {Rect(0, 0, b.w(), b.h()), b.elementRect(ScrollBar::Elt_Inc),
                          b.elementRect(ScrollBar::Elt_Dec), b.elementRect(ScrollBar::Elt_Cen)};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(draws[i].what, "scrollbar");
      EXPECT_EQ(draws[i].widget, static_cast<const void*>(&b));
      EXPECT_EQ(draws[i].element, expect[i]) << i;
      EXPECT_EQ(draws[i].rect, rects[i]) << i;
      // Index 2 is the decreasing arrow, the element under the held press; the other three must
      // not look pressed.
      EXPECT_EQ(draws[i].state.pressed, i == 2) << i;
      EXPECT_EQ(draws[i].margin, &b.margins());
    }
    int begins = 0;
    // rfind with position 0 tests for a prefix; a match counts as 1, and four of them mean one
    // painter per drawn element.
    for (const std::string& c : dev.calls) begins += c.rfind("begin", 0) == 0;
    EXPECT_EQ(begins, 4);
  }
}

}  // namespace
