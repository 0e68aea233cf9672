/*
 * Checks a panel by itself, then inside a root widget fed by a dispatcher, and last the style
 * pieces that drawing a panel goes through. In the dispatcher tests a synthetic mouse event enters
 * at the root, and whatever turns up in the root's call log is what the panel let pass. The
 * painting tests use two logs: the recording style notes what it was asked to draw, while the
 * recording device notes what the painter did to the target.
 */
#include <Vantor/2d/painter.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/system/eventdispatcher.h>
#include <Vantor/ui/event.h>
#include <Vantor/ui/panel.h>
#include <Vantor/ui/style.h>
#include <vantor_kit/fakeclock.h>
#include <vantor_kit/recordingpaintdevice.h>
#include <vantor_kit/recordingwidget.h>
#include <vantor_kit/widgetfixtures.h>

#include <gtest/gtest.h>

#include <vector>

#include "widgetaccess.h"

using namespace Vantor;
using vantor_kit::RecordingWidget;

namespace {

TEST(Panel, StartsAsAnUndraggableRowWithMargins) {
  Panel p;
  EXPECT_EQ(p.size(), Size(200, 400));
  EXPECT_EQ(p.margins(), Margin(8));
  EXPECT_FALSE(p.isDragable());
  p.setDragable(true);
  EXPECT_TRUE(p.isDragable());
  auto& c = p.addWidget(new Widget);
  // The panel's default 200 x 400 less a margin of 8 on both sides leaves 184 x 384 for a lone
  // child.
  EXPECT_EQ(c.rect(), Rect(8, 8, 184, 384));  // a horizontal linear layout in the margins
}

// A root with a panel at (50, 40), fed through a dispatcher without a window.
struct PanelDispatch : ::testing::Test {
  // Members are built in this order, so the fake time is in place before the widgets and the
  // dispatcher, and the dispatcher, which refers to the root, is destroyed before it.
  vantor_kit::FakeClock clock{10000};
  RecordingWidget root;
  EventDispatcher d{root};
  Panel* panel = nullptr;
  PanelDispatch() {
    root.setGeometry(0, 0, 500, 500);
    panel = &root.addWidget(new Panel);
    panel->setPosition(50, 40);
    // Setting up the geometry and the child may already have been logged; the tests count from an
    // empty log.
    root.calls.clear();
  }
  // Sends one event through the dispatcher entry that matches its type; a type outside these four
  // is dropped. Time moves on two seconds before each event, so consecutive presses are far apart
  // on the fake clock.
  void mouse(Event::Type t, int x, int y, Event::MouseButton b = Event::ButtonLeft, int delta = 0) {
    MouseEvent e(x, y, b, Event::M_NoModifier, delta, 0, t);
    clock.advance(2000);
    if (t == Event::MouseDown) d.dispatchMouseDown(root, e);
    if (t == Event::MouseUp) d.dispatchMouseUp(root, e);
    if (t == Event::MouseMove) d.dispatchMouseMove(root, e);
    if (t == Event::MouseWheel) d.dispatchMouseWheel(root, e);
  }
};

TEST_F(PanelDispatch, KeepsItsPressesUpToTheMiddleButtonAndItsWheel) {
  for (auto b : {Event::ButtonLeft, Event::ButtonRight, Event::ButtonMid}) {
    mouse(Event::MouseDown, 60, 60, b);
    mouse(Event::MouseUp, 60, 60, b);
  }
  // An empty log means the panel consumed all three presses, though it has no handler of its own
  // for them here.
  EXPECT_TRUE(root.callsOf("mouseDown").empty());
  // These two buttons are not consumed, so both presses travel on to the parent.
  for (auto b : {Event::ButtonBack, Event::ButtonForward}) mouse(Event::MouseDown, 60, 60, b);
  EXPECT_EQ(root.callsOf("mouseDown").size(), 2u);
  mouse(Event::MouseWheel, 60, 60, Event::ButtonNone, 120);
  mouse(Event::MouseMove, 60, 60, Event::ButtonNone);
  EXPECT_TRUE(root.callsOf("mouseWheel").empty());
  EXPECT_TRUE(root.callsOf("mouseMove").empty());
}

TEST_F(PanelDispatch, ADraggablePanelFollowsTheDragUntilTheRelease) {
  // The window backend reports moves with ButtonNone: a drag follows a press of that button.
  panel->setDragable(true);
  mouse(Event::MouseDown, 60, 50, Event::ButtonLeft);
  // Drags are delivered to the press receiver of the moving button.
  MouseEvent down(60, 50, Event::ButtonNone, Event::M_NoModifier, 0, 0, Event::MouseDown);
  d.dispatchMouseDown(root, down);  // ButtonNone press: not a left press, no tracking by itself
  mouse(Event::MouseMove, 90, 70, Event::ButtonNone);
  // The pointer went from (60, 50) to (90, 70), so the panel goes from (50, 40) by (30, 20).
  EXPECT_EQ(panel->pos(), Point(80, 60));
  mouse(Event::MouseMove, 40, 45, Event::ButtonNone);
  // The offset counts from the press point, not from the last move: (40, 45) is (-20, -5) from the
  // press, and (50, 40) plus that is (30, 35).
  EXPECT_EQ(panel->pos(), Point(30, 35));
  mouse(Event::MouseUp, 40, 45, Event::ButtonLeft);
  mouse(Event::MouseMove, 100, 100, Event::ButtonNone);
  EXPECT_EQ(panel->pos(), Point(30, 35));
}

TEST_F(PanelDispatch, ADisabledOrUndraggablePanelDoesNotMove) {
  mouse(Event::MouseDown, 60, 50);
  MouseEvent down(60, 50, Event::ButtonNone, Event::M_NoModifier, 0, 0, Event::MouseDown);
  // Without this press the later move would not be delivered as a drag, and the panel would stay
  // put for that reason instead of for being undraggable.
  d.dispatchMouseDown(root, down);
  root.calls.clear();
  mouse(Event::MouseMove, 90, 70, Event::ButtonNone);
  EXPECT_EQ(panel->pos(), Point(50, 40));
  // Ends the left press before the second half starts with its own.
  mouse(Event::MouseUp, 60, 50);

  panel->setDragable(true);
  panel->setEnabled(false);
  mouse(Event::MouseDown, 60, 50);
  d.dispatchMouseDown(root, down);
  mouse(Event::MouseMove, 90, 70, Event::ButtonNone);
  EXPECT_EQ(panel->pos(), Point(50, 40));
}

TEST(Panel, PaintsThroughThePanelOverload) {
  std::vector<vantor_kit::DrawCall> draws;
  Panel p;
  p.setStyle(new vantor_kit::RecordingStyle(&draws));
  vantor_kit::RecordingPaintDevice dev;
  TextureAtlas atlas;
  PaintEvent e(dev, atlas, 800, 600);
  // Calls the paint handler directly, so neither a window nor a parent is involved.
  WidgetTestAccess::paint(p, e);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].what, "panel");
  EXPECT_EQ(draws[0].widget, static_cast<const void*>(&p));
  EXPECT_EQ(draws[0].element, Style::E_Background);
  EXPECT_EQ(draws[0].rect, Rect(0, 0, 200, 400));
  // The panel opens one painter over the whole event and closes it; nothing lies between the two
  // entries because the recording style logs the request instead of drawing.
  EXPECT_EQ(dev.calls, (std::vector<std::string>{"begin preserve 800x600", "end"}));
}

TEST(StyleExtra, RefersToTheWidgetAndCarriesNoSelection) {
  Widget w;
  w.setMargins(Margin(1, 2, 3, 4));
  w.setSpacing(7);
  const Style::Extra ex(w);
  // Comparing addresses shows that the extra data refers to the widget's margins and to the shared
  // empty objects instead of copying them, so it must not outlive the widget.
  EXPECT_EQ(&ex.margin, &w.margins());
  EXPECT_EQ(&ex.icon, &Style::emptyIcon);
  EXPECT_EQ(&ex.fontColor, &Style::emptyColor);
  EXPECT_EQ(ex.fontColor, Color(0, 0, 0, 0));
  EXPECT_EQ(ex.spacing, 7);
  // A line of size_t(-1) stands for no selection; start and end are equal, so the range is empty
  // as well.
  EXPECT_EQ(ex.selectionStart.line, std::size_t(-1));
  EXPECT_EQ(ex.selectionStart.offset, 0u);
  EXPECT_EQ(ex.selectionStart, ex.selectionEnd);
  EXPECT_EQ(Style::emptyMargin, Margin(0, 0, 0, 0));
  EXPECT_TRUE(Style::emptyFont.isEmpty());
  EXPECT_EQ(Style::emptyFont.pixelSize(), 18.f);
  EXPECT_EQ(int(Icon::ST_Normal), 0);
  EXPECT_EQ(int(Icon::ST_Disabled), 1);
  EXPECT_EQ(int(Icon::ST_Count), 2);
  EXPECT_LT((TextModel::Cursor{0, 5}), (TextModel::Cursor{1, 0}));
}

// A style that restyles panels: dialogs take the new look through the dialog overload's default.
// (The panel and shadow looks themselves are checked with the other default looks.)
TEST(StyleDraws, TheDefaultOverloadsDrawNothingAndForwardDialogsToPanels) {
  vantor_kit::RecordingPaintDevice dev;
  TextureAtlas atlas;
  PaintEvent e(dev, atlas, 100, 100);
  Painter p(e, Painter::Preserve);
  const Style plain;
  Widget w;
  const Style::Extra ex(w);
  // Counted after the painter was made, since opening it adds a begin entry of its own.
  const std::size_t before = dev.calls.size();
  plain.draw(p, &w, Style::E_Background, w.state(), Rect(0, 0, 1, 1), ex);
  EXPECT_EQ(dev.calls.size(), before);

  std::vector<vantor_kit::DrawCall> draws;
  const vantor_kit::RecordingStyle rec(&draws);
  const Style& asBase = rec;
  // The null pointer's type alone picks the dialog overload. The call goes through the base class,
  // whose default hands it to the panel overload, and that is the one the recording style logs,
  // with element and rectangle unchanged.
  asBase.draw(p, static_cast<Dialog*>(nullptr), Style::E_MenuBackground, w.state(), Rect(1, 2, 3, 4), ex);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].what, "panel");
  EXPECT_EQ(draws[0].element, Style::E_MenuBackground);
  EXPECT_EQ(draws[0].rect, Rect(1, 2, 3, 4));
}

}  // namespace
