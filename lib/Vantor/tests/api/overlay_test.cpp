/*
 * Tests how overlays share a window's paints and events. Overlays are registered with SystemApi,
 * input enters through SystemDispatch, and the recording classes note which handlers ran. The
 * overlays, and in some tests the window, append to one log, so a single comparison shows the
 * order between them. A registered overlay gets its owner from the first window that paints or
 * takes a press while the overlay has none. Binding marks that window for repaint, so tests that
 * check for a new mark paint twice first: once to bind, once to clear the mark.
 */
#include "displaytest.h"

#include "../ui/vectorimageaccess.h"

#include <Vantor/2d/vectorimage.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/system/application.h>
#include <Vantor/ui/event.h>
#include <Vantor/ui/uioverlay.h>
#include <vantor_kit/fakeclock.h>
#include <vantor_kit/recordingwidget.h>
#include <vantor_kit/widgetfixtures.h>

#include <memory>
#include <string>
#include <vector>

namespace Vantor {
// The two bind helpers differ in the static type they pass on: a Widget may turn out not to be a
// window and is then refused, while a Window is known to be one.
struct UiOverlayTestAccess {
  static bool bind(UiOverlay& o, Widget& w) { return o.bind(w); }
  static bool bindWindow(UiOverlay& o, Window& w) { return o.bind(w); }
  static Window* owner(const UiOverlay& o) { return o.owner; }
};
}  // namespace Vantor

using namespace Vantor;
using vantor_kit::HandlerCall;
using vantor_kit::RecordingWindow;
using vantor_kit::SystemDispatch;
using OA = Vantor::UiOverlayTestAccess;

namespace {

using RecordingOverlay = vantor_kit::Recording<UiOverlay>;

// Counts into a variable of the test, which can reset and read it without holding on to the layout
// it handed over.
struct CountingLayout : Layout {
  int* runs;
  explicit CountingLayout(int* r) : runs(r) {}
  void applyLayout() override { ++*runs; }
};

// A window with a known size and a log shared by the window and its overlays.
struct OverlayTest : WindowTest {
  void SetUp() override {
    WindowTest::SetUp();
    // A skip or a fatal failure in the base SetUp returns from that function alone, so it has to
    // be checked here before a window is made.
    if (IsSkipped() || HasFatalFailure()) return;
    win = std::make_unique<RecordingWindow>();
    SizeEvent s(640, 480);
    SystemDispatch::dispatchResize(*win, s);
    // Forgets the resize just sent, so the recorded calls start with what the test itself causes.
    win->calls.clear();
  }
  // The window goes while the log still exists: its onCall may write there, and as a later member
  // the log would be destroyed before the window.
  void TearDown() override { win.reset(); }

  // Registers a new overlay that logs entries such as "older paint". The caller takes ownership,
  // and destroying the overlay takes it out of later paints.
  RecordingOverlay* overlay(const std::string& name) {
    auto* o   = new RecordingOverlay;
    o->onCall = [this, name](const HandlerCall& c) { log.push_back(name + " " + c.handler); };
    SystemApi::addOverlay(o);
    return o;
  }
  void paint(RecordingWindow& w) { w.paintInto(surface, atlas); }

  vantor_kit::FakeClock clock{400000};
  std::unique_ptr<RecordingWindow> win;
  std::vector<std::string> log;
  VectorImage surface;
  TextureAtlas atlas;
};

TEST_F(OverlayTest, PaintingClearsThenPaintsTheTreeThenTheOverlaysOldestFirst) {
  std::unique_ptr<RecordingOverlay> older(overlay("older")), newer(overlay("newer"));
  win->onCall = [this](const HandlerCall& c) { log.push_back("window " + c.handler); };
  log.clear();
  paint(*win);
  // Binding marks the window again: the first paint shows a newly bound overlay.
  EXPECT_EQ(log, (std::vector<std::string>{"window paint", "older resize", "older paint", "newer resize",
                                           "newer paint"}));
  EXPECT_TRUE(win->needToUpdate());
  // Leaves one point on the surface, so that finding none after the next paint shows that painting
  // cleared it.
  surface.beginPaint(true, 1, 1);
  surface.addPoint(PaintDevice::Point{});
  surface.endPaint();
  older->update();
  log.clear();
  paint(*win);
  EXPECT_EQ(log, (std::vector<std::string>{"window paint", "older paint", "newer paint"}));
  EXPECT_EQ(VectorImageTestAccess::points(surface), 0u);
  EXPECT_EQ(VectorImageTestAccess::blocks(surface).size(), 1u);
  EXPECT_FALSE(win->needToUpdate());
  EXPECT_FALSE(older->needToUpdate());
  const auto p = win->callsOf("paint")[0];
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
  EXPECT_EQ(p.viewport, Rect(0, 0, 640, 480));
  EXPECT_EQ(newer->callsOf("paint")[0].viewport, Rect(0, 0, 640, 480));
  EXPECT_EQ(older->size(), Size(640, 480));
}

TEST_F(OverlayTest, BindingTakesTheFirstWindowAndRefusesOthers) {
  // Never registered, so only the explicit bind calls below can give it an owner.
  RecordingOverlay ov;
  EXPECT_EQ(OA::owner(ov), nullptr);
  Widget plain;
  EXPECT_FALSE(OA::bind(ov, plain));
  int runs = 0;
  ov.setLayout(new CountingLayout(&runs));
  ov.setGeometry(win->rect());  // already the window's size: binding still lays out
  // Drops the runs that setLayout and setGeometry may have caused; the single run expected below
  // then belongs to the bind alone.
  runs = 0;
  vantor_kit::SystemDispatch::press(*win, 1, 1);  // not registered: events do not bind it
  EXPECT_EQ(OA::owner(ov), nullptr);

  EXPECT_TRUE(OA::bind(ov, *win));
  EXPECT_EQ(OA::owner(ov), win.get());
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(win->needToUpdate());
  RecordingWindow other;
  EXPECT_FALSE(OA::bindWindow(ov, other));
  EXPECT_EQ(OA::owner(ov), win.get());

  // Bound again to its own window it follows the window's size.
  SizeEvent s(300, 200);
  SystemDispatch::dispatchResize(*win, s);
  EXPECT_TRUE(OA::bindWindow(ov, *win));
  EXPECT_EQ(ov.size(), Size(300, 200));
}

TEST_F(OverlayTest, AnOverlayOfOneWindowIsLeftOutByAnotherUntilItsWindowDies) {
  std::unique_ptr<RecordingOverlay> ov(overlay("ov"));
  paint(*win);
  auto other = std::make_unique<RecordingWindow>();
  log.clear();
  paint(*other);
  SystemDispatch::press(*other, 5, 5);
  SystemDispatch::release(*other, 5, 5);
  EXPECT_TRUE(log.empty());
  // The foreign overlay was passed over without blocking the press, which still reached this
  // window.
  EXPECT_EQ(other->callsOf("mouseDown").size(), 1u);

  win.reset();
  EXPECT_EQ(OA::owner(*ov), nullptr);
  paint(*other);
  EXPECT_EQ(OA::owner(*ov), other.get());
  EXPECT_EQ(log.back(), "ov paint");
  // Destroys the overlay while its owner lives. Left to scope exit, the window would go first,
  // since locals are destroyed in reverse order.
  ov.reset();
  other.reset();
}

TEST_F(OverlayTest, DestroyingAnOverlayMarksItsWindowAndDropsItFromPaints) {
  std::unique_ptr<RecordingOverlay> ov(overlay("ov"));
  paint(*win);  // binds, which marks the window
  paint(*win);
  // Without a clear mark here, the check after the overlay's destruction could pass on the mark
  // left by binding.
  ASSERT_FALSE(win->needToUpdate());
  ov.reset();
  EXPECT_TRUE(win->needToUpdate());
  log.clear();
  paint(*win);
  EXPECT_TRUE(log.empty());
}

TEST_F(OverlayTest, UpdateInsideAnOverlayAsksItsWindowToRepaint) {
  std::unique_ptr<RecordingOverlay> ov(overlay("ov"));
  auto& child = ov->addWidget(new vantor_kit::RecordingWidget);
  paint(*win);  // binds, which marks the window
  paint(*win);
  ASSERT_FALSE(win->needToUpdate());
  child.update();
  EXPECT_TRUE(win->needToUpdate());
}

TEST_F(OverlayTest, PressesTryTheOverlaysNewestFirstThenTheTree) {
  std::unique_ptr<RecordingOverlay> older(overlay("older")), newer(overlay("newer"));
  win->onCall        = [this](const HandlerCall& c) { log.push_back("window " + c.handler); };
  older->acceptMouse = newer->acceptMouse = false;
  log.clear();
  SystemDispatch::press(*win, 5, 5);
  SystemDispatch::release(*win, 5, 5);
  // This press is also what binds the overlays, so each is resized just before it sees the event.
  // Both refuse it, the window takes it, and the release then goes to the window alone.
  EXPECT_EQ(log, (std::vector<std::string>{"newer resize", "newer mouseDown", "older resize",
                                           "older mouseDown", "window mouseDown", "window mouseUp"}));
  // One that takes the press keeps it, and its release.
  older->acceptMouse = true;
  log.clear();
  // Puts time between the two presses at the same point, so that the second is not taken for a
  // double click.
  clock.advance(5000);
  SystemDispatch::press(*win, 5, 5);
  SystemDispatch::release(*win, 5, 5);
  EXPECT_EQ(log, (std::vector<std::string>{"newer mouseDown", "older mouseDown", "older mouseUp"}));

  // The wheel and hover moves follow the same order.
  log.clear();
  SystemDispatch::wheel(*win, 5, 5, 120);
  // The older overlay accepts the wheel, so the window gets nothing; the same holds for the move
  // below, where only the overlay that took the move is entered.
  EXPECT_EQ(log, (std::vector<std::string>{"newer mouseWheel", "older mouseWheel"}));
  log.clear();
  SystemDispatch::move(*win, 6, 6);
  EXPECT_EQ(log, (std::vector<std::string>{"newer mouseMove", "older mouseMove", "older mouseEnter"}));
}

// Writes down whether each key event arrived still accepted.
struct KeyProbe : UiOverlay {
  std::vector<bool>* seen;
  bool take;
  KeyProbe(std::vector<bool>* s, bool t) : seen(s), take(t) {}
  void keyDownEvent(KeyEvent& e) override {
    // Read before ignore() is called, so it shows the state in which the event arrived.
    seen->push_back(e.isAccepted());
    if (!take) e.ignore();
  }
  void closeEvent(CloseEvent& e) override {
    seen->push_back(e.isAccepted());
    if (!take) e.ignore();
  }
};

TEST_F(OverlayTest, KeysAndClosesPassTheSameEventOnWithoutReaccepting) {
  std::vector<bool> seen;
  auto* ignoring = new KeyProbe(&seen, false);
  SystemApi::addOverlay(ignoring);
  win->acceptKeys = true;
  SystemDispatch::key(*win, Event::K_A, 30);
  SystemDispatch::key(*win, Event::K_A, 30, false);
  // One entry for two key events, because the probe records key presses and not releases.
  EXPECT_EQ(seen, (std::vector<bool>{true}));
  ASSERT_EQ(win->callsOf("keyDown").size(), 1u);

  // Close: overlays until one keeps the event accepted, then the window, which sees the state left.
  seen.clear();
  CloseEvent c;
  win->acceptClose = true;
  SystemDispatch::dispatchClose(*win, c);
  EXPECT_EQ(seen, (std::vector<bool>{true}));
  // The overlay had ignored the event, so its accepted state now comes from the window.
  EXPECT_TRUE(c.isAccepted());
  auto* taking = new KeyProbe(&seen, true);
  SystemApi::addOverlay(taking);
  win->calls.clear();
  CloseEvent c2;
  SystemDispatch::dispatchClose(*win, c2);
  // The probe added last is asked first and keeps the event accepted, which ends the round before
  // the window.
  EXPECT_TRUE(win->callsOf("close").empty());
  delete taking;
  delete ignoring;
}

TEST_F(OverlayTest, DeactivationSavesTheFocusOfAnOverlayAndRestoresIt) {
  std::unique_ptr<RecordingOverlay> ov(overlay("ov"));
  auto& field = ov->addWidget(new vantor_kit::RecordingWidget);
  field.setFocus(true);
  FocusEvent out(false, Event::UnknownReason), in(true, Event::UnknownReason);
  SystemDispatch::dispatchFocus(*win, out);
  EXPECT_FALSE(field.hasFocus());
  EXPECT_TRUE(win->hasFocus());  // the overlay's focus was taken first
  // Nothing focuses the field by hand again, so its focus can return only if the deactivation
  // remembered it.
  SystemDispatch::dispatchFocus(*win, in);
  EXPECT_TRUE(field.hasFocus());
}

}  // namespace
