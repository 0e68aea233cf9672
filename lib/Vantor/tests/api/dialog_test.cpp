/*
 * Runs dialogs through exec() on a recording window and checks how they open, lay out, close,
 * route input and paint. exec() blocks, so the tests act through execWith, whose body runs inside
 * a render of the window and whose closing step lets exec() return. TestDialog writes its events
 * to a log that tests compare as a whole, so the order of entries matters. Bodies that look at
 * positions or send input call paint() first, because the overlay has no layout before that.
 */
#include "recordingwindowtest.h"

#include <Vantor/2d/painter.h>
#include <Vantor/2d/vectorimage.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/system/application.h>
#include <Vantor/ui/dialog.h>
#include <Vantor/ui/event.h>
#include <vantor_kit/fakeclock.h>
#include <vantor_kit/recordingwidget.h>
#include <vantor_kit/widgetfixtures.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Vantor;
using vantor_kit::DrawCall;
using vantor_kit::HandlerCall;
using vantor_kit::RecordingWindow;
using vantor_kit::SystemDispatch;

namespace {

// A dialog that writes down its close events (with isOpen() as seen from inside) and show events.
struct TestDialog : Dialog {
  // Not owned, and written to by the destructor, so the log must outlive the dialog.
  std::vector<std::string>* log;
  bool ignoreClose = false;
  // Runs inside closeEvent, after the entry is logged and before the event is ignored or passed
  // on.
  std::function<void()> onClose;
  explicit TestDialog(std::vector<std::string>* l) : log(l) {}
  ~TestDialog() override { log->push_back("destroyed"); }

  using Dialog::paintShadow;

 protected:
  void closeEvent(CloseEvent& e) override {
    // The state is read before anything reacts to the event. After a plain close() the entry is
    // "close closed hidden accepted": the dialog already counts as closed when the event arrives.
    log->push_back(std::string("close ") + (isOpen() ? "open" : "closed") +
                   (isVisible() ? " visible" : " hidden") + (e.isAccepted() ? " accepted" : " ignored"));
    if (onClose) onClose();
    if (ignoreClose) {
      e.ignore();
      return;
    }
    Dialog::closeEvent(e);
  }
  void showEvent() override {
    log->push_back("show");
    Dialog::showEvent();
  }
};

struct DialogTest : RecordingWindowTest {
  void SetUp() override {
    RecordingWindowTest::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function alone, so without this
    // check the next line could use a window that was not made.
    if (IsSkipped() || HasFatalFailure()) return;
    win->calls.clear();
  }

  // Runs the body from the window's first frame inside exec, then closes the dialog if still open.
  void execWith(TestDialog& dlg, const std::function<void()>& body, bool closeAfter = true) {
    bool ran      = false;
    // The window can render many times while exec() runs; the flag lets the body run once.
    win->onRender = [&] {
      if (ran) return;
      ran = true;
      body();
      // Closing ends exec(). A body that destroys the dialog must pass closeAfter as false,
      // because even isOpen() would then touch a dead object.
      if (closeAfter && dlg.isOpen()) dlg.close();
    };
    EXPECT_EQ(dlg.exec(), 0);
    // The handler refers to locals of this call, so it must not stay on the window after the
    // return.
    win->onRender = nullptr;
    EXPECT_TRUE(ran);
  }
  void paint() { win->paintInto(surface, atlas); }

  vantor_kit::FakeClock clock{900000};
  std::vector<std::string> log;
  VectorImage surface;
  TextureAtlas atlas;
};

TEST_F(DialogTest, ANewDialogIsClosedModalAndNotAPopup) {
  Dialog d;
  EXPECT_EQ(d.size(), Size(300, 200));
  EXPECT_TRUE(d.isModal());
  EXPECT_FALSE(d.isPopup());
  EXPECT_FALSE(d.isOpen());
  EXPECT_EQ(d.margins(), Margin(8));
  d.close();  // nothing to close
  EXPECT_FALSE(d.isOpen());
}

TEST_F(DialogTest, ExecCentresTheDialogOnceItsOverlayIsLaidOut) {
  TestDialog d(&log);
  execWith(d, [&] {
    EXPECT_TRUE(d.isOpen());
    EXPECT_TRUE(d.isVisible());
    ASSERT_NE(d.owner(), nullptr);
    paint();  // binds the overlay to the window: it gets the window's size and lays out
    // Centred in the 1000 by 800 window: (1000 - 300) / 2 = 350 and (800 - 200) / 2 = 300.
    EXPECT_EQ(d.pos(), Point(350, 300));
    EXPECT_EQ(d.owner()->size(), Size(1000, 800));
    // Later resizes do not move it.
    SizeEvent s(500, 400);
    SystemDispatch::dispatchResize(*win, s);
    paint();
    EXPECT_EQ(d.owner()->size(), Size(500, 400));
    // Centring again in 500 by 400 would have given (100, 100).
    EXPECT_EQ(d.pos(), Point(350, 300));
  });
  // The second "show" comes with the first paint; the next test never paints and logs just one.
  EXPECT_EQ(log, (std::vector<std::string>{"show", "show", "close closed hidden accepted"}));
  EXPECT_FALSE(d.isOpen());
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.owner(), nullptr);
}

TEST_F(DialogTest, ACloseFromTheCloseEventDoesNothingMore) {
  TestDialog d(&log);
  d.onClose = [&] { d.close(); };
  execWith(
      d, [&] { d.close(); }, false);
  // A single close entry: the nested close() neither sends a second event nor recurses.
  EXPECT_EQ(log, (std::vector<std::string>{"show", "close closed hidden accepted"}));
}

TEST_F(DialogTest, EscapeClosesAndKeysNeverPassAnOpenDialog) {
  TestDialog d(&log);
  // The window is ready to take keys, so the empty call lists below mean that none got through to
  // it.
  win->acceptKeys = true;
  execWith(d, [&] {
    paint();
    SystemDispatch::key(*win, Event::K_A, 30);
    SystemDispatch::key(*win, Event::K_A, 30, false);
    EXPECT_TRUE(d.isOpen());
    SystemDispatch::key(*win, Event::K_ESCAPE, 9);
    EXPECT_FALSE(d.isOpen());
    // The dialog is closed by now, yet the release of the key that closed it must not reach the
    // window either.
    SystemDispatch::key(*win, Event::K_ESCAPE, 9, false);
  });
  EXPECT_TRUE(win->callsOf("keyDown").empty());
  EXPECT_TRUE(win->callsOf("keyUp").empty());
}

TEST_F(DialogTest, ClicksOutsideFollowModalAndPopup) {
  struct Case {
    const char* what;
    bool modal, popup, ignoreClose;
    bool windowGetsIt, stillOpen;
  };
  const Case cases[] = {
      {"modal", true, false, false, false, true},
      {"not modal", false, false, false, true, true},
      {"popup", true, true, false, false, false},
      {"popup that ignores its close", true, true, true, false, true},
      {"popup, not modal", false, true, false, true, false},
  };
  for (const Case& c : cases) {
    log.clear();
    win->calls.clear();
    TestDialog d(&log);
    d.setModal(c.modal);
    d.setPopup(c.popup);
    d.ignoreClose = c.ignoreClose;
    // Sampled inside the body, because execWith closes a dialog that is still open before it
    // returns.
    bool open     = false;
    execWith(d, [&] {
      paint();
      clock.advance(5000);
      // The dialog covers x from 350 to 650 and y from 300 to 500, so (5, 5) is outside it and
      // (400, 350) below is inside.
      SystemDispatch::press(*win, 5, 5);
      SystemDispatch::release(*win, 5, 5);
      open = d.isOpen();
      // A press inside the dialog stays there in every mode.
      if (open) {
        // Drops what the outside press may have left, so that the check sees the inside press
        // alone.
        win->calls.clear();
        SystemDispatch::press(*win, 400, 350);
        SystemDispatch::release(*win, 400, 350);
        EXPECT_TRUE(win->callsOf("mouseDown").empty()) << c.what;
        EXPECT_TRUE(d.isOpen()) << c.what;
      }
    });
    EXPECT_EQ(open, c.stillOpen) << c.what;
  }
}

TEST_F(DialogTest, AWindowCloseRequestClosesTheDialogFirst) {
  TestDialog d(&log);
  execWith(d, [&] {
    paint();
    CloseEvent e;
    SystemDispatch::dispatchClose(*win, e);
    EXPECT_FALSE(d.isOpen());
    EXPECT_TRUE(e.isAccepted());  // the dialog kept it: the window stays
    EXPECT_TRUE(win->callsOf("close").empty());
  });
}

TEST_F(DialogTest, DestroyingAnOpenDialogClosesItSilently) {
  // A plain pointer, since the body deletes the dialog while exec() is still running.
  auto* d = new TestDialog(&log);
  execWith(
      *d,
      [&] {
        paint();
        delete d;  // from a handler inside exec: exec must not touch it afterwards
        // Painting once more inside exec() shows that the window no longer reaches for the deleted
        // dialog.
        paint();
      },
      false);
  // No close entry: destruction ends the dialog without a close event.
  EXPECT_EQ(log, (std::vector<std::string>{"show", "show", "destroyed"}));
  win->calls.clear();
  SystemDispatch::press(*win, 5, 5);
  // The press arrives at the window, so no overlay is left behind to swallow it.
  EXPECT_EQ(win->callsOf("mouseDown").size(), 1u);
}

TEST_F(DialogTest, PaintingGoesThroughTheStyleWithTheRightRectangles) {
  std::vector<DrawCall> draws;
  TestDialog d(&log);
  d.setStyle(new vantor_kit::RecordingStyle(&draws));
  execWith(d, [&] {
    // The first paint does the layout and its draws are thrown away; the checks look at one
    // settled frame.
    paint();
    draws.clear();
    paint();
  });
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].what, "shadow");
  EXPECT_EQ(draws[0].widget, static_cast<const void*>(&d));
  EXPECT_NE(draws[0].overlay, nullptr);
  EXPECT_EQ(draws[0].element, Style::E_Background);
  // The shadow is drawn on the overlay, so its rectangle carries the dialog's centred position,
  // while the panel below starts at (0, 0).
  EXPECT_EQ(draws[0].rect, Rect(350, 300, 300, 200));
  EXPECT_EQ(draws[0].overlayRect, Rect(0, 0, 1000, 800));
  // Compares addresses: the style must be handed the dialog's own margins, not a copy with equal
  // values.
  EXPECT_EQ(draws[0].margin, &d.margins());
  // The dialog's own surface comes through the panel overload, in its own coordinates.
  EXPECT_EQ(draws[1].what, "panel");
  EXPECT_EQ(draws[1].widget, static_cast<const void*>(&d));
  EXPECT_EQ(draws[1].rect, Rect(0, 0, 300, 200));
  EXPECT_EQ(draws[1].scissor, Rect(0, 0, 300, 200));
  EXPECT_EQ(draws[1].spacing, d.spacing());
  EXPECT_TRUE(draws[1].state.visible);
}

}  // namespace
