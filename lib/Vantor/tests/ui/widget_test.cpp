/*
 * Checks a single Widget without a tree around it: what its default handlers do with events, which
 * geometry setters send a resize or ask for a repaint, and how focus, visibility and the self
 * reference behave. Handlers are called directly through Probe, while a RecordingWidget writes
 * down the events that the setters cause. Tests that count events or repaint marks first clear
 * those left by their own setup.
 */
#include <Vantor/ui/event.h>
#include <Vantor/ui/widget.h>
#include <vantor_kit/recordingwidget.h>

#include <gtest/gtest.h>

#include "widgetaccess.h"

#include <memory>
#include <string>
#include <vector>

using namespace Vantor;
using vantor_kit::RecordingWidget;

namespace {

// Calls the handlers of a plain widget, which tests cannot reach from outside.
struct Probe : Widget {
  // Filled by the override below, which shows whether another default handler passes its event on
  // to the press handler.
  std::vector<std::string> downs;
  void mouseDownEvent(MouseEvent& e) override {
    downs.push_back("down");
    Widget::mouseDownEvent(e);
  }
  template <class Ev>
  bool acceptedBy(void (Widget::*handler)(Ev&), Ev& e) {
    // Accepting first makes the answer meaningful: false can only mean that the handler ignored
    // the event, whatever state the event came in with. It also lets one event object serve
    // several handlers.
    e.accept();
    (this->*handler)(e);
    return e.isAccepted();
  }
  using Widget::closeEvent;
  using Widget::focusEvent;
  using Widget::keyDownEvent;
  using Widget::keyRepeatEvent;
  using Widget::keyUpEvent;
  using Widget::mouseDoubleClickEvent;
  using Widget::mouseDragEvent;
  using Widget::mouseEnterEvent;
  using Widget::mouseLeaveEvent;
  using Widget::mouseMoveEvent;
  using Widget::mouseUpEvent;
  using Widget::mouseWheelEvent;
  using Widget::resizeEvent;
};

TEST(Widget, DefaultHandlersIgnoreInputAndAcceptResize) {
  Probe w;
  MouseEvent m(1, 2);
  KeyEvent k(Event::K_A, 'a', Event::M_NoModifier, Event::KeyDown);
  FocusEvent f(true, Event::UnknownReason);
  CloseEvent c;
  SizeEvent s(3, 4);
  EXPECT_TRUE(w.acceptedBy<SizeEvent>(&Probe::resizeEvent, s));
  for (auto h : {&Probe::mouseUpEvent, &Probe::mouseMoveEvent, &Probe::mouseDragEvent,
                 &Probe::mouseWheelEvent, &Probe::mouseEnterEvent, &Probe::mouseLeaveEvent})
    EXPECT_FALSE(w.acceptedBy<MouseEvent>(h, m));
  for (auto h : {&Probe::keyDownEvent, &Probe::keyRepeatEvent, &Probe::keyUpEvent})
    EXPECT_FALSE(w.acceptedBy<KeyEvent>(h, k));
  EXPECT_FALSE(w.acceptedBy<FocusEvent>(&Probe::focusEvent, f));
  EXPECT_FALSE(w.acceptedBy<CloseEvent>(&Probe::closeEvent, c));
  // A double click is a press unless a widget says otherwise.
  EXPECT_FALSE(w.acceptedBy<MouseEvent>(&Probe::mouseDoubleClickEvent, m));
  // Exactly one entry: the double click reached mouseDownEvent, and none of the move, drag, wheel,
  // enter, leave or release handlers did.
  EXPECT_EQ(w.downs, (std::vector<std::string>{"down"}));
}

TEST(Widget, GeometrySettersRepaintAndResizeAsTheirTableSays) {
  struct Case {
    const char* what;
    void (*op)(Widget&);
    Rect result;
    // Expected repaint mark. setGeometry and setPosition set it when something changed, while
    // resize alone leaves it unset even though the size differs.
    bool marks;
    // Sizes carried by the resize events, empty when the size stays the same. They are unsigned: a
    // width of -5 is kept in the rectangle but reported as 0.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> resizes;
  };
  const Case cases[] = {
      {"move", [](Widget& w) { w.setPosition(5, 6); }, Rect{5, 6, 10, 20}, true, {}},
      {"move to the same place",
       [](Widget& w) {
         w.setPosition(Point{1, 2});
       },
       Rect{1, 2, 10, 20},
       false,
       {}},
      {"geometry, same size", [](Widget& w) { w.setGeometry(7, 8, 10, 20); }, Rect{7, 8, 10, 20}, true, {}},
      {"geometry, new size",
       [](Widget& w) {
         w.setGeometry(Rect{1, 2, 30, 40});
       },
       Rect{1, 2, 30, 40},
       true,
       {{30, 40}}},
      {"geometry unchanged", [](Widget& w) { w.setGeometry(1, 2, 10, 20); }, Rect{1, 2, 10, 20}, false, {}},
      {"resize",
       [](Widget& w) {
         w.resize(Size{11, 21});
       },
       Rect{1, 2, 11, 21},
       false,
       {{11, 21}}},
      {"resize negative", [](Widget& w) { w.resize(-5, 3); }, Rect{1, 2, -5, 3}, false, {{0, 3}}},
      {"resize unchanged", [](Widget& w) { w.resize(10, 20); }, Rect{1, 2, 10, 20}, false, {}},
  };
  for (const Case& c : cases) {
    RecordingWidget w;
    w.setGeometry(1, 2, 10, 20);
    // The setup above marks the widget and sends a resize of its own. Both must go, or each case
    // would see them as its result.
    WidgetTestAccess::clearUpdate(w);
    w.calls.clear();
    c.op(w);
    EXPECT_EQ(w.rect(), c.result) << c.what;
    EXPECT_EQ(w.pos(), c.result.pos()) << c.what;
    EXPECT_EQ(w.size(), c.result.size()) << c.what;
    EXPECT_EQ(w.needToUpdate(), c.marks) << c.what;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> got;
    for (const auto& call : w.callsOf("resize")) got.emplace_back(call.w, call.h);
    EXPECT_EQ(got, c.resizes) << c.what;
  }
}

TEST(Widget, FocusOfARootSendsOneEventPerChange) {
  RecordingWidget w;
  EXPECT_FALSE(w.hasFocus());
  w.setFocus(true);
  // The repeated calls change nothing and must send nothing, so four calls leave two events: one
  // in, one out.
  w.setFocus(true);
  EXPECT_TRUE(w.hasFocus());
  EXPECT_TRUE(w.needToUpdate());
  w.setFocus(false);
  w.setFocus(false);
  EXPECT_FALSE(w.hasFocus());
  const auto focus = w.callsOf("focus");
  ASSERT_EQ(focus.size(), 2u);
  EXPECT_TRUE(focus[0].in);
  EXPECT_FALSE(focus[1].in);
}

TEST(Widget, StateCursorVisibilityAndSelfReference) {
  // Allocated on the heap because the test deletes it halfway and then looks at the reference that
  // outlives it.
  auto* w = new Widget;
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->state().editable);
  EXPECT_FALSE(w->state().disabled);
  EXPECT_EQ(w->cursorShape(), CursorShape::Arrow);
  EXPECT_FALSE(w->needToUpdate());
  w->update();
  EXPECT_TRUE(w->needToUpdate());

  w->setCursorShape(CursorShape::IBeam);
  EXPECT_EQ(w->cursorShape(), CursorShape::IBeam);
  // The mark set by update() above is still there at this point, and hiding has to drop it.
  w->setVisible(false);
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(w->needToUpdate());  // a hidden widget has nothing to repaint
  w->setVisible(true);
  EXPECT_TRUE(w->isVisible());

  const auto ref = WidgetTestAccess::ref(*w);
  // Repeated requests return the same shared object, so every holder learns of the deletion at
  // once.
  EXPECT_EQ(ref, WidgetTestAccess::ref(*w));
  EXPECT_EQ(ref->widget, w);
  EXPECT_FALSE(ref->deleteLaterHint);
  delete w;
  // Holders of the reference see that the widget is gone.
  EXPECT_EQ(ref->widget, nullptr);
}

}  // namespace
