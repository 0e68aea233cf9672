/*
 * Drives the X11 backend against a live X server: the driver injects input or changes window
 * state, RecordingWindow notes each handler call and render, and the tests compare the notes with
 * what the engine should deliver. Events come through a queue, so a test pumps the loop before it
 * looks; InputTest does so by tapping F12 last and reading the calls up to it. Tests on bare
 * windows settle the queue and count renders instead. The tests that end the loop or start without
 * a display stand outside the fixtures, since each depends on the state of a whole process.
 */
#include "displayfixture.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/system/api/x11api.h>
#include <Vantor/system/application.h>
#include <Vantor/system/systemapi.h>
#include <Vantor/system/timer.h>
#include <Vantor/ui/event.h>
#include <Vantor/utility/log.h>
#include <vantor_kit/fakeclock.h>
#include <vantor_kit/recordingwidget.h>
#include <vantor_kit/x11driver.h>

#include <X11/keysym.h>

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

using namespace Vantor;
using vantor_kit::HandlerCall;
using vantor_kit::RecordingWindow;

// The X11 tests drive the server with what only X has as well.
using WindowTest = DisplayTestOf<vantor_kit::X11Driver>;

namespace {

using Calls = std::vector<HandlerCall>;

// Reduces calls to their handler names, so one comparison checks count, kind and order together.
std::vector<std::string> names(const Calls& calls) {
  std::vector<std::string> r;
  for (const auto& c : calls) r.push_back(c.handler);
  return r;
}

// Gives each test one shown and focused window with an empty call list. F12 is reserved as the
// marker: a test that tapped it for its own ends would cut its result short, since untilMarker
// stops at the first call with that key.
struct InputTest : WindowTest {
  void SetUp() override {
    WindowTest::SetUp();
    // A skip or fatal failure in the base only returns from the base's SetUp, so it has to be
    // asked for again before the driver is used.
    if (IsSkipped() || HasFatalFailure()) return;
    win = std::make_unique<RecordingWindow>();
    ASSERT_TRUE(driver->showAndFocus(win->nativeHandle()));
    // Drops what showing and focusing recorded, so a test can compare from the first entry.
    win->calls.clear();
  }
  // Runs after a skipped or failed SetUp as well; resetting an empty pointer does nothing.
  void TearDown() override { win.reset(); }

  // A key press and release that marks the end of what a test injected: once it arrived, every
  // event sent before it was handled.
  void waitForMarker() {
    // A marker from an earlier wait may still be in the list. With one old F12 release there,
    // before is 1, and the wait ends only when a second release has come and the last one is F12.
    const std::size_t before = win->callsOf("keyUp").size();
    driver->tap(XK_F12);
    ASSERT_TRUE(driver->pumpUntil([&] {
      const auto ups = win->callsOf("keyUp");
      return ups.size() > before && ups.back().key == Event::K_F12;
    }));
  }
  // The calls up to the marker.
  Calls untilMarker() {
    // The list is not cleared here or afterwards. A test that calls this twice clears win->calls
    // in between, or the second call stops at the first marker and returns old calls.
    waitForMarker();
    Calls r;
    for (const auto& c : win->calls) {
      if (c.key == Event::K_F12) break;
      r.push_back(c);
    }
    return r;
  }

  // Declared before win and so destroyed after it. Tests advance it to set clicks apart in time.
  vantor_kit::FakeClock clock{100000};
  std::unique_ptr<RecordingWindow> win;
};

TEST_F(WindowTest, ANewWindowTakesItsClientAreaFocusAndARepaintMark) {
  RecordingWindow w;
  EXPECT_EQ(w.size(), Size(800, 600));
  EXPECT_EQ(w.pos(), Point(0, 0));
  EXPECT_TRUE(w.hasFocus());
  EXPECT_TRUE(w.needToUpdate());
  EXPECT_EQ(SystemApi::windowClientRect(w.nativeHandle()), Rect(0, 0, 800, 600));
  EXPECT_FALSE(SystemApi::isFullscreen(w.nativeHandle()));
  EXPECT_NE(X11Api::nativeWindow(w.nativeHandle()), 0u);
  EXPECT_NE(X11Api::nativeDisplay(), nullptr);

  // The title is UTF-8 with two-byte characters. The literal is split before the last letter
  // because e is a hex digit and would otherwise be read as part of the \x9F escape.
  w.setWindowTitle(
      "Gr\xC3\xBC\xC3\x9F"
      "e");
  driver->settle();
  EXPECT_EQ(driver->property(w.nativeHandle(), "_NET_WM_NAME"),
            "Gr\xC3\xBC\xC3\x9F"
            "e");
  // WM_CLASS holds two strings, the instance and the class name, each with its own terminator; the
  // driver's text shows a bar after each.
  EXPECT_EQ(driver->property(w.nativeHandle(), "WM_CLASS"), "Vantor.Window|Vantor.Window|");
}

TEST_F(WindowTest, ShowModesGiveTheirSizes) {
  RecordingWindow hidden(SystemApi::Hidden);
  RecordingWindow maximized(SystemApi::Maximized);
  RecordingWindow full(SystemApi::FullScreen);
  // A hidden window still has a size, 1 by 1, because X refuses a window with a zero side.
  EXPECT_EQ(hidden.size(), Size(1, 1));
  // The work area, which is the screen's width less what a window manager keeps (none under a
  // bare X server): whatever the screen's size, far more than nothing and never beyond it.
  EXPECT_GE(maximized.w(), driver->screenWidth() / 2);
  EXPECT_LE(maximized.w(), driver->screenWidth());
  EXPECT_FALSE(SystemApi::isFullscreen(maximized.nativeHandle()));
  EXPECT_TRUE(SystemApi::isFullscreen(full.nativeHandle()));
  // The fullscreen flag is expected at once, but the size may come with a later event, so it is
  // pumped for.
  ASSERT_TRUE(
      driver->pumpUntil([&] { return full.size() == Size(driver->screenWidth(), driver->screenHeight()); }));
}

TEST_F(WindowTest, AnIdlePassRendersEveryWindowThatIsNotMinimised) {
  RecordingWindow normal, hidden(SystemApi::Hidden), minimized(SystemApi::Minimized);
  driver->settle();
  // A pass that takes an event renders nothing; the first pass without one renders once.
  int passes = 0;
  for (; passes < 10000; ++passes) {
    // The counts are taken anew before each pass, so a difference afterwards belongs to that one
    // pass.
    const int n = normal.renders, h = hidden.renders, m = minimized.renders;
    Application::processEvents();
    if (normal.renders != n) {
      EXPECT_EQ(normal.renders, n + 1);
      // Hidden is not minimised: the hidden window is rendered in the same pass as the normal one,
      // and only the minimised one is left out.
      EXPECT_EQ(hidden.renders, h + 1);
      EXPECT_EQ(minimized.renders, m);
      break;
    }
    // A pass that left out the normal window must have left out the hidden one too.
    EXPECT_EQ(hidden.renders, h);
  }
  // Reaching the limit means that no pass rendered, and then the checks inside the branch never
  // ran.
  EXPECT_LT(passes, 10000);
}

// Runs idle passes until one renders `rendered` (a pass that takes an event renders no window); true
// when the window was rendered in that pass.
bool renderedInIdlePass(vantor_kit::X11Driver& driver, RecordingWindow& probe, RecordingWindow& w) {
  driver.settle();
  for (int i = 0; i < 10000; ++i) {
    // The probe tells an idle pass from a busy one. When its count moves, w had its chance in the
    // same pass, so an unchanged n means w was left out and not that the pass took an event. The
    // probe itself must therefore be a window that idle passes render.
    const int p = probe.renders, n = w.renders;
    Vantor::Application::processEvents();
    if (probe.renders != p) return w.renders != n;
  }
  // The failure is recorded here because false alone would satisfy a caller that expects no
  // rendering.
  ADD_FAILURE() << "no idle pass";
  return false;
}

TEST_F(WindowTest, IconicWindowsAreNotRendered) {
  RecordingWindow probe(SystemApi::Hidden), w;
  ASSERT_TRUE(renderedInIdlePass(*driver, probe, w));
  struct Step {
    const char* what;
    void (*act)(vantor_kit::X11Driver&, SystemApi::Window*);
    bool rendered;
  };
  // The steps run in order on one window, each starting from the state the last one left, so every
  // "false" is followed by the way back. The numbers are the WM_STATE values of the X conventions:
  // 3 is iconic, 1 is normal.
  const Step steps[] = {
      {"marked iconic", [](vantor_kit::X11Driver& d, SystemApi::Window* h) { d.setWmState(h, 3); }, false},
      {"marked normal", [](vantor_kit::X11Driver& d, SystemApi::Window* h) { d.setWmState(h, 1); }, true},
      {"unmapped", [](vantor_kit::X11Driver& d, SystemApi::Window* h) { d.unmapWindow(h); }, false},
      {"mapped again", [](vantor_kit::X11Driver& d, SystemApi::Window* h) { d.mapWindow(h); }, true},
  };
  for (const Step& s : steps) {
    s.act(*driver, w.nativeHandle());
    EXPECT_EQ(renderedInIdlePass(*driver, probe, w), s.rendered) << s.what;
  }
  // A size change while iconic is no resize event.
  driver->setWmState(w.nativeHandle(), 3);
  // The state change is handled before the list is cleared, so a resize entry found later could
  // only come from the size change.
  driver->settle();
  w.calls.clear();
  driver->resizeWindow(w.nativeHandle(), 300, 300);
  driver->settle();
  EXPECT_TRUE(w.callsOf("resize").empty());
}

TEST_F(WindowTest, AnEmptyWindowIsNotRendered) {
  RecordingWindow probe(SystemApi::Hidden), w;
  driver->settle();
  // One zero side is enough to make the window empty, here 0 by 50; giving it a width of 10 brings
  // the rendering back.
  w.resize(0, 50);
  EXPECT_FALSE(renderedInIdlePass(*driver, probe, w));
  w.resize(10, 50);
  EXPECT_TRUE(renderedInIdlePass(*driver, probe, w));
}

TEST_F(WindowTest, TheBackendsKeyTableCoversTwentyFourFunctionKeys) {
  X11Api::nativeDisplay();  // starts the backend, which loads its table
  // Both the keysyms and the engine's keys are taken to be consecutive: i = 23 pairs F24 with F24,
  // and the keysym after it has no entry.
  for (int i = 0; i < 24; ++i) EXPECT_EQ(SystemApi::translateKey(XK_F1 + i), Event::K_F1 + i) << i;
  EXPECT_EQ(SystemApi::translateKey(XK_F1 + 24), Event::K_NoKey);
  struct Case {
    unsigned long keysym;
    Event::KeyType key;
  };
  // The table holds the lower-case letter keysyms only: XK_a is K_A while XK_A is no key. Keypad
  // digits are not in it either.
  for (const Case c : {Case{XK_Control_R, Event::K_RControl}, Case{XK_Alt_L, Event::K_LAlt},
                       Case{XK_Caps_Lock, Event::K_CapsLock}, Case{XK_Delete, Event::K_Delete},
                       Case{XK_a, Event::K_A}, Case{XK_z, Event::K_Z}, Case{XK_0, Event::K_0},
                       Case{XK_9, Event::K_9}, Case{XK_A, Event::K_NoKey}, Case{XK_KP_1, Event::K_NoKey}})
    EXPECT_EQ(SystemApi::translateKey(c.keysym), c.key) << std::hex << c.keysym;
}

TEST_F(WindowTest, APassThatTakesAnEventNeitherFiresTimersNorRenders) {
  RecordingWindow w;
  ASSERT_TRUE(driver->showAndFocus(w.nativeHandle()));
  struct Counter {
    int n = 0;
    void hit() { ++n; }
  } fired;
  Timer t;
  t.timeout.bind(&fired, &Counter::hit);
  // An interval of 0 makes the timer due at once, so a count of 0 after the first pass shows that
  // the pass never got to the timers.
  t.start(0);
  // Queued motion: after the round trip the events wait in the queue.
  for (int i = 0; i < 5; ++i) driver->movePointer(w.nativeHandle(), 10 + i, 10);
  const int renders = w.renders;
  Application::processEvents();
  EXPECT_EQ(fired.n, 0);
  EXPECT_EQ(w.renders, renders);
  driver->settle();
  Application::processEvents();
  EXPECT_EQ(fired.n, 1);
}

TEST_F(InputTest, KeysTranslateWithTheirCharacters) {
  struct Case {
    const char* what;
    unsigned long keysym;
    Event::KeyType key;
    std::uint32_t code;
  };
  // A key without an engine key still brings its character: the comma is K_NoKey with ','. Keys
  // such as F1, Escape or the left arrow carry code 0, but Return carries '\r'.
  const Case cases[] = {
      {"letter", XK_a, Event::K_A, 'a'},
      {"digit", XK_7, Event::K_7, '7'},
      {"escape", XK_Escape, Event::K_ESCAPE, 0},
      {"return", XK_Return, Event::K_Return, '\r'},
      {"F1", XK_F1, Event::K_F1, 0},
      {"F11", XK_F11, Event::K_F11, 0},
      {"space", XK_space, Event::K_Space, ' '},
      {"left", XK_Left, Event::K_Left, 0},
      {"punctuation", XK_comma, Event::K_NoKey, ','},
  };
  for (const Case& c : cases) {
    // Also removes the marker of the previous case, at which untilMarker would stop at once.
    win->calls.clear();
    driver->tap(c.keysym);
    const Calls got = untilMarker();
    ASSERT_EQ(names(got), (std::vector<std::string>{"keyDown", "keyUp"})) << c.what;
    for (const auto& call : got) {
      EXPECT_EQ(call.key, c.key) << c.what;
      EXPECT_EQ(call.code, c.code) << c.what;  // the release carries the press's code
      EXPECT_EQ(call.modifier, 0) << c.what;
    }
  }
}

TEST_F(InputTest, AFastDoubleTapIsTwoPressesNotARepeat) {
  driver->tap(XK_b);
  driver->tap(XK_b);
  // X reports auto-repeat as a release directly followed by a press, which looks much like a fast
  // second tap. Both taps must keep their own press and release here.
  const Calls got = untilMarker();
  EXPECT_EQ(names(got), (std::vector<std::string>{"keyDown", "keyUp", "keyDown", "keyUp"}));
}

TEST_F(InputTest, AKeypadDigitIsNoKeyWithItsDigit) {
  // The digit keysym of a keypad key is only reached with Num Lock on.
  driver->setNumLock(true);
  driver->tap(XK_KP_1);
  const Calls got = untilMarker();
  // Switched back before the first ASSERT, which would leave the function and let the lock stay on
  // in the server for later tests.
  driver->setNumLock(false);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].handler, "keyDown");
  EXPECT_EQ(got[0].key, Event::K_NoKey);
  EXPECT_EQ(got[0].code, std::uint32_t('1'));
}

TEST_F(InputTest, RightAltGivesOnePressAndOneRelease) {
  driver->key(XK_Alt_R, true);
  driver->key(XK_Alt_R, false);
  const Calls got = untilMarker();
  ASSERT_EQ(names(got), (std::vector<std::string>{"keyDown", "keyUp"}));
  EXPECT_EQ(got[0].key, Event::K_RAlt);
  EXPECT_EQ(got[1].key, Event::K_RAlt);
}

TEST_F(InputTest, LeftAndRightControlShareOneScanCode) {
  // With the left key held, the right one arrives on the same physical key: as a repeat.
  driver->key(XK_Control_L, true);
  driver->key(XK_Control_R, true);
  driver->key(XK_Control_R, false);
  driver->key(XK_Control_L, false);
  const Calls got = untilMarker();
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[0].handler, "keyDown");
  EXPECT_EQ(got[0].key, Event::K_LControl);
  EXPECT_EQ(got[1].handler, "keyRepeat");
  EXPECT_EQ(got[1].key, Event::K_RControl);
  // The first release ended the shared key, so the left key's release changed nothing: its flag is
  // set until its next press and release, as with one physical key.
  driver->tap(XK_Control_L);
  waitForMarker();

  // Two markers are in the list by now, from untilMarker and waitForMarker; both have to go before
  // the next wait.
  win->calls.clear();
  driver->tap(XK_Control_R);
  const Calls right = untilMarker();
  // With the left key's flag cleared, the right key alone is an ordinary press again and no
  // repeat.
  ASSERT_EQ(names(right), (std::vector<std::string>{"keyDown", "keyUp"}));
  EXPECT_EQ(right[0].key, Event::K_RControl);
}

TEST_F(InputTest, ControlThenAGivesTheControlModifiers) {
  driver->key(XK_Control_L, true);
  driver->tap(XK_a);
  driver->key(XK_Control_L, false);
  const Calls got = untilMarker();
  ASSERT_EQ(names(got), (std::vector<std::string>{"keyDown", "keyDown", "keyUp", "keyUp"}));
  EXPECT_EQ(got[0].key, Event::K_LControl);
  // A key event carries the modifiers from before its own effect: the press of control reports 0,
  // and its release still reports 12.
  EXPECT_EQ(got[0].modifier, 0);
  EXPECT_EQ(got[1].key, Event::K_A);
  EXPECT_EQ(got[1].modifier, 12);
  EXPECT_EQ(got[3].key, Event::K_LControl);
  EXPECT_EQ(got[3].modifier, 12);
}

TEST_F(InputTest, ShiftChangesTheCharacterNotTheKey) {
  driver->key(XK_Shift_L, true);
  driver->tap(XK_a);
  driver->key(XK_Shift_L, false);
  const Calls got = untilMarker();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].key, Event::K_LShift);
  EXPECT_EQ(got[1].key, Event::K_A);
  EXPECT_EQ(got[1].code, std::uint32_t('A'));
  EXPECT_EQ(got[1].modifier, Event::M_Shift);
}

TEST_F(InputTest, ButtonsAndTheWheel) {
  driver->movePointer(win->nativeHandle(), 10, 20);
  driver->button(1, true);
  driver->button(1, false);
  // Moves the clock on between clicks, so that each is expected as a plain mouseDown of its own.
  clock.advance(5000);
  driver->button(3, true);
  driver->button(3, false);
  clock.advance(5000);
  // The core X protocol has no wheel event: a notch is a press and release of button 4 (up) or 5
  // (down). Each pair is expected as a single mouseWheel of 120 or -120, so the release adds
  // nothing.
  driver->button(4, true);
  driver->button(4, false);
  driver->button(5, true);
  driver->button(5, false);
  Calls got = untilMarker();
  // Placing the pointer brings moves and perhaps an enter, which would shift the indices below.
  Calls mouse;
  for (const auto& c : got)
    if (c.handler != "mouseMove" && c.handler != "mouseEnter") mouse.push_back(c);
  ASSERT_EQ(names(mouse), (std::vector<std::string>{"mouseDown", "mouseUp", "mouseDown", "mouseUp",
                                                    "mouseWheel", "mouseWheel"}));
  EXPECT_EQ(mouse[0].x, 10);
  EXPECT_EQ(mouse[0].y, 20);
  EXPECT_EQ(mouse[0].button, Event::ButtonLeft);
  EXPECT_EQ(mouse[1].button, Event::ButtonLeft);
  EXPECT_EQ(mouse[2].button, Event::ButtonRight);
  EXPECT_EQ(mouse[4].delta, 120);
  EXPECT_EQ(mouse[5].delta, -120);
  EXPECT_EQ(mouse[4].x, 10);

  // The side buttons are 8 and 9, and a server may offer a pointer with fewer.
  if (driver->pointerButtons() >= 9) {
    win->calls.clear();
    clock.advance(5000);
    driver->button(8, true);
    driver->button(8, false);
    clock.advance(5000);
    driver->button(9, true);
    driver->button(9, false);
    // Button 6 is a sideways wheel step by X convention. It must give neither a mouseDown nor a
    // mouseWheel, which the count of 2 below checks.
    driver->button(6, true);
    driver->button(6, false);
    got = untilMarker();
    mouse.clear();
    for (const auto& c : got)
      if (c.handler == "mouseDown" || c.handler == "mouseWheel") mouse.push_back(c);
    ASSERT_EQ(mouse.size(), 2u);
    EXPECT_EQ(mouse[0].button, Event::ButtonBack);
    EXPECT_EQ(mouse[1].button, Event::ButtonForward);
  }
}

TEST_F(InputTest, MovesAndPositionsAreSigned) {
  driver->moveWindow(win->nativeHandle(), -8, 40);
  ASSERT_TRUE(driver->pumpUntil([&] { return win->pos() == Point(-8, 40); }));

  // Makes room on the left: at 100 the window's x = -1 is screen column 99, whereas at -8 it would
  // lie off the screen and the pointer could not get there.
  driver->moveWindow(win->nativeHandle(), 100, 100);
  ASSERT_TRUE(driver->pumpUntil([&] { return win->pos() == Point(100, 100); }));
  driver->movePointer(win->nativeHandle(), 5, 10);
  driver->button(1, true);
  win->calls.clear();
  // Under the implicit grab of the held button the pointer left of the window reports x = -1.
  driver->movePointer(win->nativeHandle(), -1, 10);
  const Calls got = untilMarker();
  // Released after the marker, so the move stays the last call, and before the ASSERT, so the
  // button is not left held down.
  driver->button(1, false);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().handler, "mouseMove");
  EXPECT_EQ(got.back().x, -1);
  EXPECT_EQ(got.back().y, 10);
}

TEST_F(InputTest, ASizeChangeResizesTheWindow) {
  driver->resizeWindow(win->nativeHandle(), 320, 200);
  ASSERT_TRUE(driver->pumpUntil([&] { return win->size() == Size(320, 200); }));
  // More than one resize may arrive on the way, so only the last one has to carry the final size.
  const auto r = win->callsOf("resize");
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r.back().w, 320u);
  EXPECT_EQ(r.back().h, 200u);
}

TEST_F(InputTest, TheCursorWarpIsNoMove) {
  // Puts the pointer somewhere else first, so the warp really moves it and could cause a motion
  // event.
  driver->movePointer(win->nativeHandle(), 5, 5);
  waitForMarker();
  win->calls.clear();
  win->warpCursor(100, 120);
  Application::processEvents();
  const Calls got = untilMarker();
  for (const auto& c : got) EXPECT_NE(c.handler, "mouseMove");
  // Asks the server where the pointer is; without this the test would also pass if the warp did
  // nothing.
  int x = 0, y = 0;
  ASSERT_TRUE(driver->pointerIn(win->nativeHandle(), x, y));
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 120);
}

TEST_F(InputTest, FullscreenTwiceChangesTheWindowOnce) {
  SystemApi::Window* h = win->nativeHandle();
  EXPECT_TRUE(SystemApi::setAsFullscreen(h, true));
  const unsigned long before = driver->nextRequest();
  EXPECT_TRUE(SystemApi::setAsFullscreen(h, true));
  EXPECT_EQ(driver->nextRequest(), before);  // nothing was sent for the second call
  EXPECT_TRUE(SystemApi::isFullscreen(h));
  ASSERT_TRUE(
      driver->pumpUntil([&] { return win->size() == Size(driver->screenWidth(), driver->screenHeight()); }));

  EXPECT_TRUE(SystemApi::setAsFullscreen(h, false));
  EXPECT_FALSE(SystemApi::isFullscreen(h));
  driver->settle();
  // The restored size is checked by its bounds only, not against the size before fullscreen.
  EXPECT_GT(win->w(), 0);
  EXPECT_LE(win->w(), driver->screenWidth());
}

TEST_F(InputTest, AnAcceptedCloseKeepsTheWindowAndTheLoop) {
  // Accepting the event means the window handles the close itself; leaving it ignored ends the
  // loop, as WindowClose tests.
  win->acceptClose = true;
  driver->sendClose(win->nativeHandle());
  ASSERT_TRUE(driver->pumpUntil([&] { return !win->callsOf("close").empty(); }));
  EXPECT_TRUE(Application::isRunning());
  EXPECT_EQ(win->size(), Size(800, 600));
}

// The end of the loop is for good, so it runs in a process of its own. It injects no input and so
// needs no display lock (the child process could not take the parent's).
TEST(WindowClose, AnIgnoredCloseEndsTheLoop) {
  // No fixture here, so the test asks for the display itself.
  VANTOR_REQUIRE_DISPLAY();
  // In this style the child runs the test program anew instead of going on from a fork, so it
  // opens its own connection to the server.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Only the exit code reaches the parent, so the child folds all its checks into ok and exits
  // with 0 or 1.
  EXPECT_EXIT(
      {
        RecordingWindow w;
        vantor_kit::X11Driver driver;
        driver.sendClose(w.nativeHandle());
        Application app;
        const int result = app.exec();
        const int before = w.renders;
        Application::processEvents();  // nothing happens once the loop ended
        const bool ok =
            result == 0 && !Application::isRunning() && w.renders == before && w.callsOf("close").size() == 1;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // Destroying the last window does not end the loop.
  { RecordingWindow w; }
  // Still true in this process, because the loop that ended was the child's.
  EXPECT_TRUE(Application::isRunning());
}

TEST_F(InputTest, LosingTheInputFocusTakesTheWidgetFocusAndBringsItBack) {
  RecordingWindow other;
  driver->focus(other.nativeHandle());
  // Waits for the loss before giving the focus back, so the two changes are seen one after the
  // other.
  ASSERT_TRUE(driver->pumpUntil([&] { return !win->hasFocus(); }));
  driver->focus(win->nativeHandle());
  ASSERT_TRUE(driver->pumpUntil([&] { return win->hasFocus(); }));
  const auto f = win->callsOf("focus");
  ASSERT_EQ(f.size(), 2u);
  EXPECT_FALSE(f[0].in);
  EXPECT_TRUE(f[1].in);
}

TEST_F(WindowTest, ServerErrorsAreLoggedAndForeignWindowsIgnored) {
  RecordingWindow w;
  std::vector<std::string> errors;
  Log::setOutputCallback([&errors](Log::Mode m, const char* text) {
    if (m == Log::Error) errors.emplace_back(text);
  });
  driver->provokeError();
  // The callback refers to the local errors, so it is removed before that vector goes out of
  // scope.
  Log::setOutputCallback(nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("X11 error"), std::string::npos) << errors[0];

  // A close request and keys for a window the engine did not make change nothing.
  const unsigned long foreign = driver->foreignWindowWithEvents();
  // Handles the foreign window's events while it still exists; the second settle then covers its
  // destruction.
  driver->settle();
  driver->destroyForeignWindow(foreign);
  driver->settle();
  EXPECT_TRUE(Application::isRunning());
  EXPECT_TRUE(w.callsOf("close").empty());
  EXPECT_TRUE(w.callsOf("keyDown").empty());
}

TEST_F(WindowTest, UiScaleIsPositive) {
  RecordingWindow w;
  // The scale depends on the display, so only its sign can be tested.
  EXPECT_GT(SystemApi::uiScale(w.nativeHandle()), 0.f);
}

// Runs with DISPLAY unset (see the build's test list): the backend cannot start, and tries again.
TEST(WindowSystemWithoutDisplay, ReportsTheClassErrorAndRetries) {
  // An empty DISPLAY counts as unset.
  if (std::getenv("DISPLAY") != nullptr && std::getenv("DISPLAY")[0] != '\0')
    GTEST_SKIP() << "runs as its own test with DISPLAY unset";
  // The second round shows that a failed start is not remembered as done: the same error comes
  // again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      SystemApi::createWindow(nullptr, SystemApi::Hidden);
      ADD_FAILURE() << "a window without a display";
    } catch (const std::system_error& e) {
      // A backend that cannot start reports the same code and text as a window class that could
      // not be registered.
      EXPECT_EQ(e.code(), make_error_code(SystemErrc::InvalidWindowClass));
      EXPECT_STREQ(e.what(), "Unable to register window class");
    }
  }
  // Once a display is there, the next call starts the backend.
  const char* real = std::getenv("VANTOR_RETRY_DISPLAY");
  // The second half is optional: without a display to retry with, the test ends here as passed.
  if (real == nullptr || real[0] == '\0') return;
  setenv("DISPLAY", real, 1);
  SystemApi::Window* w = SystemApi::createWindow(nullptr, SystemApi::Hidden);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(SystemApi::windowClientRect(w), Rect(0, 0, 1, 1));
  // Created through the system API with no widget to own it, so it is destroyed by hand.
  SystemApi::destroyWindow(w);
}

}  // namespace
