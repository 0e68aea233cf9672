/*
 * Checks that StackLayout stretches each child over its owner, and that TouchInput paints a square
 * in the lower left and turns presses and drags into walking and turning on a PlayerControl.
 * TestTouch makes the event handlers callable, so events go straight to the widget, and the
 * results are read from the recorded vertices or from the control's state.
 */
#include "ui/stacklayout.h"
#include "game/playercontrol.h"
#include "ui/touchinput.h"

#include <Vantor/2d/painter.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/ui/event.h>
#include <vantor_kit/recordingpaintdevice.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Vantor;

namespace {

TEST(StackLayout, EveryChildCoversTheOwnerAfterAResize) {
  Widget w;
  w.resize(800, 600);
  w.setLayout(new StackLayout);
  Widget* kids[3];
  for (Widget*& k : kids) {
    k = &w.addWidget(new Widget);
    // A geometry unlike the owner's, so a child the layout skipped would be noticed.
    k->setGeometry(5, 6, 7, 8);
  }
  w.resize(1024, 768);
  for (Widget* k : kids) EXPECT_EQ(k->rect(), Rect(0, 0, 1024, 768));

  Widget empty;
  empty.setLayout(new StackLayout);
  empty.resize(300, 200);  // no children: nothing to place, nothing to fail
  EXPECT_EQ(empty.widgetsCount(), 0u);
}

struct TestTouch : TouchInput {
  using TouchInput::mouseDownEvent;
  using TouchInput::mouseDragEvent;
  using TouchInput::mouseUpEvent;
  using TouchInput::paintEvent;
  using TouchInput::TouchInput;
};

MouseEvent mouse(int x, int y, Event::Type t) {
  return MouseEvent(x, y, Event::ButtonLeft, Event::M_NoModifier, 0, 0, t);
}

TEST(TouchInput, PaintsTheTranslucentSquare) {
  PlayerControl pc;
  TestTouch t(pc);
  t.resize(400, 300);
  vantor_kit::RecordingPaintDevice dev;
  TextureAtlas atlas;
  PaintEvent e(dev, atlas, 400u, 300u);
  t.paintEvent(e);
  ASSERT_EQ(dev.points.size(), 6u);
  // Maps a clip coordinate from -1..1 to pixels: -0.95 at size 400 gives 0.05 * 400 / 2 = 10.
  const auto px = [](float v, float size) { return int(std::lround((v + 1.f) * size / 2.f)); };
  // Points 0 and 2 are opposite corners, so the square spans 100 by 100 pixels with a margin of 10
  // to the left and bottom edges.
  EXPECT_EQ(px(dev.points[0].x, 400), 10);
  EXPECT_EQ(px(dev.points[0].y, 300), 190);
  EXPECT_EQ(px(dev.points[2].x, 400), 110);
  EXPECT_EQ(px(dev.points[2].y, 300), 290);
  EXPECT_FLOAT_EQ(dev.points[0].a, 0.2f);
  EXPECT_FLOAT_EQ(dev.points[0].r, 1.f);
  const auto calls = dev.stateCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "blend 1"), calls.end());
  EXPECT_EQ(calls.front(), "begin preserve 400x300");
}

TEST(TouchInput, PressWalksDragTurnsReleaseStops) {
  // The square is half open: x from 10 to 109 and y from 190 to 289 walk, while 110 and 290 are
  // already outside.
  struct Case {
    int x, y;
    bool walks;
  } const presses[] = {
      {10, 190, true},  {109, 289, true}, {110, 240, false},
      {50, 290, false}, {9, 200, false},  {50, 189, false},
  };
  for (const Case& c : presses) {
    PlayerControl pc;
    TestTouch t(pc);
    t.resize(400, 300);
    MouseEvent e = mouse(c.x, c.y, Event::MouseDown);
    t.mouseDownEvent(e);
    EXPECT_EQ(e.isAccepted(), c.walks) << c.x << "," << c.y;
    EXPECT_EQ(pc.isPressed(KeyCodec::Forward, KeyCodec::Primary), c.walks) << c.x << "," << c.y;
  }

  PlayerControl pc;
  TestTouch t(pc);
  t.resize(400, 300);
  MouseEvent down = mouse(50, 250, Event::MouseDown);
  t.mouseDownEvent(down);
  MouseEvent left = mouse(45, 250, Event::MouseDrag);
  t.mouseDragEvent(left);
  // Four units a pixel: moving left by 5 adds 20, and the later move right by 3 takes off 12,
  // leaving 8.
  EXPECT_FLOAT_EQ(pc.rotMouse, 20.f);
  MouseEvent up = mouse(45, 200, Event::MouseDrag);
  t.mouseDragEvent(up);
  EXPECT_FLOAT_EQ(pc.rotMouse, 20.f);  // vertical only: no turn
  MouseEvent right = mouse(48, 200, Event::MouseDrag);
  t.mouseDragEvent(right);
  EXPECT_FLOAT_EQ(pc.rotMouse, 8.f);  // from the stored 45, not the press point
  EXPECT_FLOAT_EQ(pc.rotMouseY, 0.f);
  MouseEvent rel = mouse(48, 200, Event::MouseUp);
  t.mouseUpEvent(rel);
  EXPECT_FALSE(pc.isPressed(KeyCodec::Forward, KeyCodec::Primary));
}

}  // namespace
