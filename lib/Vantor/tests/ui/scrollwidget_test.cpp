#include <Vantor/system/application.h>
#include <Vantor/system/eventdispatcher.h>
#include <Vantor/ui/controls/scrollwidget.h>
#include <Vantor/ui/event.h>
#include <Vantor/ui/style.h>
#include <vantor_kit/fakeclock.h>
#include <vantor_kit/recordingwidget.h>
#include <vantor_kit/widgetfixtures.h>

#include <gtest/gtest.h>

#include <vector>

#include "widgetaccess.h"

using namespace Vantor;

namespace {

struct TestScroll : ScrollWidget {
  using ScrollWidget::mouseMoveEvent;
  using ScrollWidget::mouseWheelEvent;
  using ScrollWidget::ScrollWidget;
};

// n items of the given hint in the content.
std::vector<Widget*> fill(ScrollWidget& sc, int n, Size hint) {
  std::vector<Widget*> items;
  for (int i = 0; i < n; ++i) {
    auto* w = new Widget();
    WidgetTestAccess::setSizeHint(*w, hint);
    items.push_back(&sc.centralWidget().addWidget(w));
  }
  return items;
}

TEST(ScrollWidget, ConstructionWiresViewportBarsAndFlags) {
  TestScroll sc;
  ASSERT_EQ(sc.widgetsCount(), 3u);
  EXPECT_EQ(&sc.widget(0), &sc.viewport());
  EXPECT_EQ(&sc.widget(1), &sc.scrollBarH());
  EXPECT_EQ(&sc.widget(2), &sc.scrollBarV());
  ASSERT_EQ(sc.viewport().widgetsCount(), 1u);
  EXPECT_EQ(&sc.viewport().widget(0), &sc.centralWidget());
  EXPECT_EQ(sc.scrollBarV().orientation(), Vertical);
  EXPECT_EQ(sc.scrollBarH().orientation(), Horizontal);
  EXPECT_EQ(sc.layoutOrientation(), Vertical);
  EXPECT_TRUE(sc.hasScrollAfterEndV());
  EXPECT_FALSE(sc.hasScrollAfterEndH());
  EXPECT_FALSE(sc.hasScrollBeforeBeginV());
  EXPECT_FALSE(sc.hasScrollBeforeBeginH());
  EXPECT_EQ(sc.vscrollViewMode(), ScrollWidget::AsNeed);
  EXPECT_EQ(sc.hscrollViewMode(), ScrollWidget::AsNeed);
  EXPECT_EQ(sc.sizePolicy().typeH, Preferred);
  EXPECT_EQ(sc.sizePolicy().typeV, Preferred);
  TestScroll h(Horizontal);
  EXPECT_EQ(h.layoutOrientation(), Horizontal);

  // Values of the bars move the content, and the offsets read it back.
  sc.resize(200, 100);
  fill(sc, 10, Size(50, 40));
  sc.scrollBarV().setValue(30);
  EXPECT_EQ(sc.centralWidget().y(), -30);
  EXPECT_EQ(sc.scrollV(), 30);
  sc.scrollV(45);
  EXPECT_EQ(sc.scrollBarV().value(), 45);
  EXPECT_EQ(sc.scrollV(), 45);
  sc.scrollV(100000);  // clamped by the bar
  EXPECT_EQ(sc.scrollV(), sc.scrollBarV().maxValue());
}

TEST(ScrollWidget, DesktopAndPhoneIdiomsStartWithoutBars) {
  struct IdiomStyle : vantor_kit::RecordingStyle {
    IdiomStyle(UIIntefaceCategory c) : RecordingStyle(nullptr), c(c) {}
    UIIntefaceIdiom idiom() const override { return c; }
    UIIntefaceCategory c;
  };
  struct Case {
    Style::UIIntefaceCategory c;
    ScrollWidget::ScrollViewMode mode;
  };
  const Case cases[] = {{Style::UIIntefaceUnspecified, ScrollWidget::AsNeed},
                        {Style::UIIntefacePC, ScrollWidget::AlwaysOff},
                        {Style::UIIntefacePhone, ScrollWidget::AlwaysOff},
                        {Style::UIIntefacePad, ScrollWidget::AsNeed}};
  for (const Case& c : cases) {
    Application::setStyle(new IdiomStyle(c.c));
    {
      ScrollWidget sc;
      EXPECT_EQ(sc.vscrollViewMode(), c.mode) << int(c.c);
      EXPECT_EQ(sc.hscrollViewMode(), c.mode) << int(c.c);
      sc.resize(200, 100);
      fill(sc, 10, Size(50, 40));
      EXPECT_EQ(sc.scrollBarV().isVisible(), c.mode == ScrollWidget::AsNeed) << int(c.c);
      sc.setVscrollViewMode(ScrollWidget::AsNeed);
      EXPECT_TRUE(sc.scrollBarV().isVisible()) << int(c.c);
    }
    Application::setStyle(nullptr);
  }
}

TEST(ScrollWidget, LayoutPassPlacesBarsViewportAndContent) {
  TestScroll sc;
  sc.resize(200, 400);
  const std::vector<Widget*> items = fill(sc, 20, Size(50, 40));
  // 20 items of 40 with 19 gaps of 2: 838 high, 50 wide (200 with the fill rule).
  ScrollBar& v = sc.scrollBarV();
  ScrollBar& h = sc.scrollBarH();
  EXPECT_TRUE(v.isVisible());
  EXPECT_FALSE(h.isVisible());
  EXPECT_EQ(v.rect(), Rect(173, 0, 27, 400));
  EXPECT_EQ(sc.viewport().rect(), Rect(0, 0, 171, 400));  // less the bar and the spacing
  EXPECT_EQ(sc.centralWidget().sizeHint(), Size(200, 838));
  EXPECT_EQ(sc.centralWidget().size(), Size(171, 838));
  EXPECT_EQ(items[1]->rect(), Rect(0, 42, 171, 40));
  // Past the end by the viewport less the last item: 838 - 400 + 360.
  EXPECT_EQ(v.minValue(), 0);
  EXPECT_EQ(v.maxValue(), 798);
  EXPECT_EQ(h.minValue(), 0);
  EXPECT_EQ(h.maxValue(), 171);
  // Track 400 - 2 x 27 = 346: trunc(346 x 400 / (400 + 798)).
  EXPECT_EQ(v.centralButtonSize(), 115);
  sc.scrollV(798);
  EXPECT_EQ(items[19]->y() + sc.centralWidget().y(), 0);  // the last item reaches the top

  // Without scrolling past the end the range stops where the content ends; before the start it
  // grows by the viewport less the first item.
  sc.scrollAfterEndV(false);
  EXPECT_EQ(v.maxValue(), 438);
  EXPECT_EQ(sc.scrollV(), 438);
  sc.scrollBeforeBeginV(true);
  EXPECT_EQ(v.minValue(), -360);

  // Margins and spacing of the scroll widget frame the place of bars and viewport.
  sc.setMargins(Margin(5, 6, 7, 8));
  sc.setSpacing(0);
  EXPECT_EQ(v.rect(), Rect(200 - 6 - 27, 7, 27, 400 - 15));
  EXPECT_EQ(sc.viewport().rect(), Rect(5, 7, 200 - 11 - 27, 385));
}

// Hints against minimums, hidden children left out, spacing and margins along the axis only, and
// across at least the scroll widget's own size.
TEST(ScrollWidget, ContentMeasure) {
  for (Orientation o : {Vertical, Horizontal}) {
    TestScroll sc(o);
    sc.resize(o == Vertical ? Size(200, 100) : Size(100, 200));
    sc.centralWidget().setMargins(Margin(5, 6, 7, 8));
    const std::vector<Widget*> items = fill(sc, 3, Size(50, 20));
    WidgetTestAccess::setSizeHint(*items[0], o == Vertical ? Size(50, 20) : Size(20, 50));
    items[0]->setMinimumSize(o == Vertical ? Size(0, 30) : Size(30, 0));
    WidgetTestAccess::setSizeHint(*items[1], Size(80, 80));
    items[1]->setVisible(false);
    WidgetTestAccess::setSizeHint(*items[2], o == Vertical ? Size(30, 40) : Size(40, 30));
    items[2]->setMinimumSize(o == Vertical ? Size(90, 0) : Size(0, 90));
    // Along: 30 + 40 + one gap of 2 + the two margins of that axis; across: 90, filled to 200.
    const Size expect = o == Vertical ? Size(200, 30 + 40 + 2 + 7 + 8) : Size(30 + 40 + 2 + 5 + 6, 200);
    EXPECT_EQ(sc.centralWidget().sizeHint(), expect) << int(o);
  }
}

TEST(ScrollWidget, FittingContentShowsNoBarsAndResetsTheOffsets) {
  TestScroll sc(Horizontal);
  sc.scrollAfterEndH(false);
  sc.resize(100, 200);
  fill(sc, 5, Size(40, 30));  // 5 x 40 + 4 x 2 = 208 wide
  ScrollBar& h = sc.scrollBarH();
  EXPECT_TRUE(h.isVisible());
  EXPECT_FALSE(sc.scrollBarV().isVisible());
  EXPECT_EQ(h.maxValue(), 108);
  sc.scrollH(60);
  EXPECT_EQ(sc.scrollH(), 60);
  sc.resize(400, 200);
  EXPECT_FALSE(h.isVisible());
  EXPECT_FALSE(sc.scrollBarV().isVisible());
  EXPECT_EQ(sc.scrollH(), 0);
  EXPECT_EQ(h.value(), 0);
  EXPECT_EQ(sc.viewport().rect(), Rect(0, 0, 400, 200));
  // AlwaysOn shows its bar anyway, AlwaysOff never.
  sc.setVscrollViewMode(ScrollWidget::AlwaysOn);
  EXPECT_TRUE(sc.scrollBarV().isVisible());
  EXPECT_EQ(sc.viewport().w(), 400 - 27 - 2);
  sc.resize(100, 200);
  sc.setHscrollViewMode(ScrollWidget::AlwaysOff);
  EXPECT_FALSE(h.isVisible());
}

// The horizontal bar takes height from the viewport, which can make the vertical axis overflow:
// the decision runs again.
TEST(ScrollWidget, ADecisionThatChangesTheViewportRunsAgain) {
  TestScroll sc;
  sc.scrollAfterEndV(false);
  sc.resize(100, 100);
  fill(sc, 1, Size(150, 90));
  EXPECT_TRUE(sc.scrollBarH().isVisible());
  EXPECT_TRUE(sc.scrollBarV().isVisible());
  EXPECT_EQ(sc.viewport().rect(), Rect(0, 0, 100 - 29, 100 - 29));
  EXPECT_EQ(sc.scrollBarV().rect(), Rect(73, 0, 27, 73));
  EXPECT_EQ(sc.scrollBarH().rect(), Rect(0, 73, 73, 27));
}

TEST(ScrollWidget, WheelScrollsOnlyInsideWithAVerticalBar) {
  struct Case {
    const char* what;
    int x, y, delta;
    bool enabled;
    bool accepted;
    int value;
  };
  // From 100 with the large step 20 (range 0..798).
  const Case cases[] = {
      {"down", 10, 10, -120, true, true, 120},
      {"up", 10, 10, 120, true, true, 80},
      {"zero", 10, 10, 0, true, true, 100},
      {"right of the widget", 200, 10, -120, true, false, 100},
      {"above the widget", 10, -1, -120, true, false, 100},
      {"disabled", 10, 10, -120, false, true, 100},
  };
  for (const Case& c : cases) {
    TestScroll sc;
    sc.resize(200, 400);
    fill(sc, 20, Size(50, 40));
    sc.scrollV(100);
    sc.setEnabled(c.enabled);
    MouseEvent e(c.x, c.y, Event::ButtonNone, Event::M_NoModifier, c.delta, 0, Event::MouseWheel);
    sc.mouseWheelEvent(e);
    EXPECT_EQ(e.isAccepted(), c.accepted) << c.what;
    EXPECT_EQ(sc.scrollV(), c.value) << c.what;
  }
  TestScroll fits;
  fits.resize(200, 400);
  MouseEvent e(10, 10, Event::ButtonNone, Event::M_NoModifier, -120, 0, Event::MouseWheel);
  fits.mouseWheelEvent(e);
  EXPECT_FALSE(e.isAccepted());  // no vertical bar: it passes on
  MouseEvent m(10, 10);
  fits.mouseMoveEvent(m);
  EXPECT_FALSE(m.isAccepted());
}

// Presses, drags and the wheel reach the bars and the content through the dispatcher.
TEST(ScrollWidget, TheBarsWorkThroughTheDispatcher) {
  vantor_kit::FakeClock clock(90000);
  vantor_kit::RecordingWidget root;
  root.resize(500, 500);
  EventDispatcher d{root};
  auto& sc = root.addWidget(new ScrollWidget());
  sc.setGeometry(0, 0, 200, 400);
  fill(sc, 20, Size(50, 40));  // range 0..798: small step 7, large step 20
  auto mouse = [&](Event::Type t, int x, int y, int delta = 0) {
    MouseEvent e(x, y, t == Event::MouseWheel ? Event::ButtonNone : Event::ButtonLeft, Event::M_NoModifier,
                 delta, 0, t);
    clock.advance(1000);
    if (t == Event::MouseDown) d.dispatchMouseDown(root, e);
    if (t == Event::MouseUp) d.dispatchMouseUp(root, e);
    if (t == Event::MouseMove) d.dispatchMouseMove(root, e);
    if (t == Event::MouseWheel) d.dispatchMouseWheel(root, e);
  };
  mouse(Event::MouseDown, 185, 390);  // the down arrow
  mouse(Event::MouseUp, 185, 390);
  EXPECT_EQ(sc.scrollV(), 7);
  mouse(Event::MouseWheel, 50, 50, -120);  // over an item: it passes the wheel on
  EXPECT_EQ(sc.scrollV(), 27);
  // The thumb (115 long) starts at 27 + trunc(27 / 798 x 231) = 34; drag it to the end.
  const Rect thumb = sc.scrollBarV().elementRect(ScrollBar::Elt_Cen);
  EXPECT_EQ(thumb.y, 34);
  mouse(Event::MouseDown, 185, 40);
  mouse(Event::MouseMove, 185, 1000);
  mouse(Event::MouseUp, 185, 1000);
  EXPECT_EQ(sc.scrollV(), 798);
  EXPECT_TRUE(root.callsOf("mouseWheel").empty());
}

TEST(ScrollWidget, DestroyingItLeavesItsMembersToItself) {
  Widget root;
  auto* sc = &root.addWidget(new ScrollWidget());
  sc->resize(100, 100);
  fill(*sc, 10, Size(20, 30));
  delete sc;
  EXPECT_EQ(root.widgetsCount(), 0u);
  // And through the owner's deletion of its children.
  auto* owner = new Widget();
  owner->addWidget(new ScrollWidget());
  fill(static_cast<ScrollWidget&>(owner->widget(0)), 3, Size(20, 30));
  delete owner;
}

}  // namespace
