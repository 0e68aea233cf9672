// Windows of the Win32 backend: the class, the show modes, the message pump, sizes, closing,
// fullscreen, the cursor and the DPI scale, driven by the messages the system sends.
#include "win32windowtest.h"

#include <Vantor/system/systemapi.h>
#include <Vantor/system/timer.h>

#include <cstdlib>
#include <map>

using namespace Vantor;
using namespace win32_window_test;
using vantor_kit::RecordingWindow;

namespace {

// Counts the messages a window gets, by standing in front of its window procedure for as long as
// it lives.
class MessageCounter {
 public:
  explicit MessageCounter(HWND hwnd) : hwnd(hwnd) {
    counters()[hwnd] = this;
    previous         = WNDPROC(::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, LONG_PTR(&proc)));
  }
  ~MessageCounter() {
    ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, LONG_PTR(previous));
    counters().erase(hwnd);
  }
  MessageCounter(const MessageCounter&)            = delete;
  MessageCounter& operator=(const MessageCounter&) = delete;

  int operator[](UINT msg) const {
    auto it = seen.find(msg);
    return it == seen.end() ? 0 : it->second;
  }

 private:
  static std::map<HWND, MessageCounter*>& counters() {
    static std::map<HWND, MessageCounter*> all;
    return all;
  }
  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    MessageCounter* self = counters().at(hwnd);
    ++self->seen[msg];
    return ::CallWindowProcW(self->previous, hwnd, msg, wParam, lParam);
  }

  HWND hwnd;
  WNDPROC previous = nullptr;
  std::map<UINT, int> seen;
};

struct CursorAccess : SystemApi {
  using SystemApi::showCursor;
};

TEST(Win32WindowClass, IsRegisteredOnceWithTheBackend) {
  SystemApi::Window* w = SystemApi::createWindow(nullptr, SystemApi::Hidden);
  ASSERT_NE(w, nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  ASSERT_TRUE(::GetClassInfoExW(::GetModuleHandleW(nullptr), L"Vantor.Window", &wc));
  // No CS_DBLCLKS: the dispatcher tells double clicks itself.
  EXPECT_EQ(wc.style, UINT(CS_VREDRAW | CS_HREDRAW | CS_OWNDC));
  EXPECT_EQ(wc.hCursor, nullptr);  // the backend sets the cursor of each widget
  EXPECT_EQ(wc.hbrBackground, nullptr);
  EXPECT_EQ(wc.cbWndExtra, 0);
  EXPECT_FALSE(::IsWindowVisible(hwndOf(w)));
  SystemApi::destroyWindow(w);
  EXPECT_FALSE(::IsWindow(hwndOf(w)));
}

TEST(Win32WindowClass, TheProcessIsMadeAwareOfEachMonitorsDpi) {
  using GetContext   = HANDLE(WINAPI*)();
  using SameContexts = BOOL(WINAPI*)(HANDLE, HANDLE);
  const HMODULE user = ::GetModuleHandleW(L"user32.dll");
  const auto get     = reinterpret_cast<GetContext>(
      reinterpret_cast<void (*)()>(::GetProcAddress(user, "GetThreadDpiAwarenessContext")));
  const auto same = reinterpret_cast<SameContexts>(
      reinterpret_cast<void (*)()>(::GetProcAddress(user, "AreDpiAwarenessContextsEqual")));
  if (get == nullptr || same == nullptr) GTEST_SKIP() << "a system without DPI awareness contexts";
  SystemApi::createWindow(nullptr, SystemApi::Hidden);  // the backend is there from here on
  EXPECT_TRUE(same(get(), reinterpret_cast<HANDLE>(std::intptr_t(-3))));
}

using Win32Window = WindowTest;

TEST_F(Win32Window, ANewWindowTakesItsClientAreaFocusAndTitle) {
  RecordingWindow w;
  EXPECT_EQ(w.size(), Size(800, 600));
  EXPECT_EQ(SystemApi::windowClientRect(w.nativeHandle()), Rect(0, 0, 800, 600));
  EXPECT_TRUE(w.hasFocus());
  EXPECT_FALSE(SystemApi::isFullscreen(w.nativeHandle()));
  EXPECT_TRUE(::IsWindowVisible(hwndOf(w)));
  EXPECT_EQ(::GetWindowLongPtrW(hwndOf(w), GWLP_USERDATA), LONG_PTR(static_cast<Window*>(&w)));

  w.setWindowTitle(
      "Gr\xC3\xBC\xC3\x9F"
      "e \xF0\x9F\x8E\xB5");
  wchar_t title[32] = {};
  ::GetWindowTextW(hwndOf(w), title, 32);
  EXPECT_EQ(std::wstring(title), L"Gr\u00FC\u00DFe \U0001F3B5");
}

TEST_F(Win32Window, ShowModesGiveTheirSizesAndStates) {
  RecordingWindow hidden(SystemApi::Hidden), minimized(SystemApi::Minimized), normal(SystemApi::Normal),
      maximized(SystemApi::Maximized), full(SystemApi::FullScreen);
  driver->settle();
  // A hidden window asks for a client area of 1 x 1; the system keeps a top-level window at least as
  // wide as its caption's buttons, so it gets more.
  const Rect small = SystemApi::windowClientRect(hidden.nativeHandle());
  EXPECT_EQ(hidden.size(), Size(small.w, small.h));
  EXPECT_LT(small.w * small.h, 800 * 600 / 4);
  EXPECT_FALSE(::IsWindowVisible(hwndOf(hidden)));
  EXPECT_TRUE(::IsIconic(hwndOf(minimized)));
  EXPECT_EQ(normal.size(), Size(800, 600));
  EXPECT_FALSE(::IsZoomed(hwndOf(normal)));
  EXPECT_TRUE(::IsZoomed(hwndOf(maximized)));
  EXPECT_FALSE(SystemApi::isFullscreen(maximized.nativeHandle()));
  EXPECT_TRUE(SystemApi::isFullscreen(full.nativeHandle()));
  EXPECT_EQ(full.size(), Size(::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)));
}

// Runs idle passes until one renders `probe` (a pass that takes a message renders no window); true
// when `w` was rendered in that pass.
bool renderedInIdlePass(vantor_kit::WindowDriver& driver, RecordingWindow& probe, RecordingWindow& w) {
  driver.settle();
  for (int i = 0; i < 10000; ++i) {
    const int p = probe.renders, n = w.renders;
    Application::processEvents();
    if (probe.renders != p) return w.renders != n;
  }
  ADD_FAILURE() << "no idle pass";
  return false;
}

TEST_F(Win32Window, AnIdlePassRendersEveryWindowThatIsNotMinimised) {
  RecordingWindow probe, hidden(SystemApi::Hidden), minimized(SystemApi::Minimized);
  EXPECT_TRUE(renderedInIdlePass(*driver, probe, hidden));
  EXPECT_FALSE(renderedInIdlePass(*driver, probe, minimized));

  RecordingWindow w;
  struct Step {
    const char* what;
    int show;
    bool rendered;
  };
  for (const Step& s : {Step{"minimised", SW_MINIMIZE, false}, Step{"restored", SW_RESTORE, true},
                        Step{"maximised", SW_MAXIMIZE, true}}) {
    ::ShowWindow(hwndOf(w), s.show);
    EXPECT_EQ(renderedInIdlePass(*driver, probe, w), s.rendered) << s.what;
  }
}

TEST_F(Win32Window, APaintRendersUnlessMinimisedOrEmpty) {
  RecordingWindow w;
  driver->settle();
  struct Step {
    const char* what;
    int show;
    bool rendered;
  };
  for (const Step& s : {Step{"shown", SW_SHOWNORMAL, true}, Step{"minimised", SW_MINIMIZE, false},
                        Step{"restored", SW_RESTORE, true}}) {
    ::ShowWindow(hwndOf(w), s.show);
    driver->settle();
    const int before = w.renders;
    ::SendMessageW(hwndOf(w), WM_PAINT, 0, 0);
    EXPECT_EQ(w.renders != before, s.rendered) << s.what;
  }
  // A client area of no height is not rendered, whatever the window's own size says.
  ASSERT_TRUE(::SetWindowPos(hwndOf(w), nullptr, 0, 0, 300, 0, SWP_NOMOVE | SWP_NOZORDER));
  driver->settle();
  ASSERT_EQ(SystemApi::windowClientRect(w.nativeHandle()).h, 0);
  w.resize(300, 40);
  const int before = w.renders;
  ::SendMessageW(hwndOf(w), WM_PAINT, 0, 0);
  EXPECT_EQ(w.renders, before);
}

TEST_F(Win32Window, APassThatTakesAMessageNeitherFiresTimersNorRenders) {
  RecordingWindow w;
  driver->settle();
  struct Counter {
    int n = 0;
    void hit() { ++n; }
  } fired;
  Timer t;
  t.timeout.bind(&fired, &Counter::hit);
  t.start(0);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(::PostMessageW(hwndOf(w), WM_USER + i, 0, 0));
  const int renders = w.renders;
  Application::processEvents();
  EXPECT_EQ(fired.n, 0);
  EXPECT_EQ(w.renders, renders);
  driver->settle();
  Application::processEvents();
  EXPECT_EQ(fired.n, 1);
  EXPECT_GT(w.renders, renders);
}

TEST_F(Win32Window, SizeMessagesResizeExceptWhenMinimised) {
  RecordingWindow w;
  driver->settle();
  struct Case {
    const char* what;
    WPARAM kind;
    WORD width, height;
    bool resized;
  };
  const Case cases[] = {
      {"restored", SIZE_RESTORED, 320, 200, true},
      {"maximised", SIZE_MAXIMIZED, 1024, 700, true},
      {"minimised", SIZE_MINIMIZED, 0, 0, false},
      {"wider than a signed word", SIZE_RESTORED, 40000, 30, true},
  };
  for (const Case& c : cases) {
    w.calls.clear();
    const Size before = w.size();
    ::SendMessageW(hwndOf(w), WM_SIZE, c.kind, MAKELPARAM(c.width, c.height));
    const auto r = w.callsOf("resize");
    if (!c.resized) {
      EXPECT_TRUE(r.empty()) << c.what;
      EXPECT_EQ(w.size(), before) << c.what;
      continue;
    }
    ASSERT_EQ(r.size(), 1u) << c.what;
    EXPECT_EQ(r[0].w, c.width) << c.what;
    EXPECT_EQ(r[0].h, c.height) << c.what;
    EXPECT_EQ(w.size(), Size(c.width, c.height)) << c.what;
  }
  // A real change of the window's size arrives the same way.
  ASSERT_TRUE(::SetWindowPos(hwndOf(w), nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER));
  const Rect client = SystemApi::windowClientRect(w.nativeHandle());
  EXPECT_EQ(w.size(), Size(client.w, client.h));
}

TEST_F(Win32Window, ActivationMovesTheFocusAway) {
  RecordingWindow w;
  driver->settle();
  w.calls.clear();
  ::SendMessageW(hwndOf(w), WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_FALSE(w.hasFocus());
  ::SendMessageW(hwndOf(w), WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_TRUE(w.hasFocus());
  const auto f = w.callsOf("focus");
  ASSERT_EQ(f.size(), 2u);
  EXPECT_FALSE(f[0].in);
  EXPECT_TRUE(f[1].in);
}

TEST_F(Win32Window, AnAcceptedCloseKeepsTheWindowAndTheLoop) {
  RecordingWindow w;
  w.acceptClose = true;
  ASSERT_TRUE(::PostMessageW(hwndOf(w), WM_CLOSE, 0, 0));
  ASSERT_TRUE(driver->pumpUntil([&] { return !w.callsOf("close").empty(); }));
  EXPECT_TRUE(Application::isRunning());
  EXPECT_TRUE(::IsWindow(hwndOf(w)));
  EXPECT_EQ(w.size(), Size(800, 600));
}

TEST_F(Win32Window, WindowsWithoutAnOwnerAreLeftToTheSystem) {
  RecordingWindow w;
  // A window of the class that the backend did not make: its close is the system's, which
  // destroys it, and its keys reach nobody.
  const HWND foreign = ::CreateWindowExW(0, L"Vantor.Window", nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                         50, 50, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(foreign, nullptr);
  ::PostMessageW(foreign, WM_KEYDOWN, 'B', 1);
  ::PostMessageW(foreign, WM_CLOSE, 0, 0);
  ASSERT_TRUE(driver->pumpUntil([&] { return !::IsWindow(foreign); }));
  EXPECT_TRUE(Application::isRunning());
  EXPECT_TRUE(w.callsOf("close").empty());
  EXPECT_TRUE(w.callsOf("keyDown").empty());
  // Destroying the last window of the backend does not end the loop either.
  { RecordingWindow last; }
  driver->settle();
  EXPECT_TRUE(Application::isRunning());
}

// The end of the loop is for good, so it runs in a process of its own. It takes no display lock:
// the parent holds it.
TEST(Win32WindowClose, AnIgnoredCloseEndsTheLoop) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        RecordingWindow w;
        ::PostMessageW(hwndOf(w), WM_CLOSE, 0, 0);
        Application app;
        const int result = app.exec();
        const int before = w.renders;
        Application::processEvents();  // nothing happens once the loop ended
        const bool ok =
            result == 0 && !Application::isRunning() && w.renders == before && w.callsOf("close").size() == 1;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Win32Window, FullscreenTwiceChangesTheWindowOnce) {
  RecordingWindow w;
  driver->settle();
  MessageCounter seen(hwndOf(w));
  EXPECT_TRUE(SystemApi::setAsFullscreen(w.nativeHandle(), true));
  const int changes = seen[WM_STYLECHANGED];
  EXPECT_GT(changes, 0);
  EXPECT_TRUE(SystemApi::setAsFullscreen(w.nativeHandle(), true));
  EXPECT_EQ(seen[WM_STYLECHANGED], changes);  // the second call changed nothing
  EXPECT_TRUE(SystemApi::isFullscreen(w.nativeHandle()));
  EXPECT_EQ(::GetWindowLongPtrW(hwndOf(w), GWL_STYLE) & WS_CAPTION, 0);
  driver->settle();
  EXPECT_EQ(w.size(), Size(::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)));

  EXPECT_TRUE(SystemApi::setAsFullscreen(w.nativeHandle(), false));
  EXPECT_FALSE(SystemApi::isFullscreen(w.nativeHandle()));
  EXPECT_EQ(::GetWindowLongPtrW(hwndOf(w), GWL_STYLE) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
  EXPECT_TRUE(::IsZoomed(hwndOf(w)));
  driver->settle();
  EXPECT_GT(w.w(), 0);
  EXPECT_LE(w.w(), ::GetSystemMetrics(SM_CXSCREEN));
}

TEST_F(Win32Window, CursorShapesAreTheSystemsCursors) {
  RecordingWindow w;
  driver->settle();
  struct Case {
    CursorShape shape;
    LPCSTR cursor;
  };
  const Case cases[] = {
      {CursorShape::Arrow, IDC_ARROW},        {CursorShape::IBeam, IDC_IBEAM},
      {CursorShape::SizeVer, IDC_SIZENS},     {CursorShape::SizeHor, IDC_SIZEWE},
      {CursorShape::SizeBDiag, IDC_SIZENESW}, {CursorShape::SizeFDiag, IDC_SIZENWSE},
      {CursorShape::SizeAll, IDC_SIZEALL},    {CursorShape(42), IDC_ARROW},
      {CursorShape::Hidden, nullptr},
  };
  for (const Case& c : cases) {
    CursorAccess::showCursor(w.nativeHandle(), c.shape);
    const HCURSOR expected = c.cursor != nullptr ? ::LoadCursorA(nullptr, c.cursor) : nullptr;
    EXPECT_EQ(::GetCursor(), expected) << int(c.shape);
  }
  // A minimised window still shows its owner's cursor when the system asks.
  w.setCursorShape(CursorShape::SizeAll);
  CursorAccess::showCursor(w.nativeHandle(), CursorShape::Arrow);
  ::ShowWindow(hwndOf(w), SW_MINIMIZE);
  driver->settle();
  EXPECT_EQ(::SendMessageW(hwndOf(w), WM_SETCURSOR, WPARAM(hwndOf(w)), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
            0);
  EXPECT_EQ(::GetCursor(), ::LoadCursorA(nullptr, IDC_SIZEALL));
}

TEST_F(Win32Window, ADpiChangeResizesToTheWindowsOwnSize) {
  RecordingWindow w;
  driver->settle();
  // The system's suggestion for the new DPI is not taken: the window is resized to the size it has,
  // which lays it out again where it differs, a negative one counting as 0.
  w.resize(-20, 500);
  w.calls.clear();
  RECT suggested{0, 0, 1200, 900};
  ::SendMessageW(hwndOf(w), WM_DPICHANGED, MAKEWPARAM(144, 144), LPARAM(&suggested));
  const auto r = w.callsOf("resize");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].w, 0u);
  EXPECT_EQ(r[0].h, 500u);
  EXPECT_EQ(w.size(), Size(0, 500));
  EXPECT_EQ(SystemApi::windowClientRect(w.nativeHandle()), Rect(0, 0, 800, 600));

  // The scale is the window's DPI over 96, where the system can tell it.
  using GetDpi     = UINT(WINAPI*)(HWND);
  const auto dpiOf = reinterpret_cast<GetDpi>(
      reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  const float expected = dpiOf != nullptr && dpiOf(hwndOf(w)) != 0 ? float(dpiOf(hwndOf(w)) / 96.0) : 1.f;
  EXPECT_FLOAT_EQ(SystemApi::uiScale(w.nativeHandle()), expected);
}

}  // namespace
