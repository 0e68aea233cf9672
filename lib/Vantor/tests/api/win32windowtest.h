#pragma once

// What the tests of the Win32 backend share: a shown, focused recording window, and messages posted
// into it the way the system posts them.
#include "displaytest.h"

#include <Vantor/system/api/windowsapi.h>
#include <Vantor/system/application.h>
#include <Vantor/ui/event.h>
#include <vantor_kit/fakeclock.h>
#include <vantor_kit/recordingwidget.h>

#include <memory>
#include <string>
#include <vector>

#include <windows.h>

namespace win32_window_test {

using Calls = std::vector<vantor_kit::HandlerCall>;

inline HWND hwndOf(Vantor::SystemApi::Window* w) {
  return static_cast<HWND>(Vantor::WindowsApi::nativeWindow(w));
}

inline HWND hwndOf(const vantor_kit::RecordingWindow& w) {
  return hwndOf(w.nativeHandle());
}

inline std::vector<std::string> names(const Calls& calls) {
  std::vector<std::string> r;
  for (const auto& c : calls) r.push_back(c.handler);
  return r;
}

// The lParam of a key message: repeat count 1, the scan code, the extended-key flag, and for a
// release the previous-state and transition bits.
inline LPARAM keyLParam(UINT scan, bool extended, bool release) {
  LPARAM l = 1 | LPARAM(scan & 0xFF) << 16;
  if (extended) l |= LPARAM(1) << 24;
  if (release) l |= LPARAM(3) << 30;
  return l;
}

// The calls without the hover and paint traffic that moving windows about brings.
inline Calls without(const Calls& calls, std::initializer_list<const char*> handlers) {
  Calls r;
  for (const auto& c : calls) {
    bool drop = false;
    for (const char* h : handlers) drop = drop || c.handler == h;
    if (!drop) r.push_back(c);
  }
  return r;
}

// The key calls alone: the window system may move the focus in the middle of a test (another
// process's window going away activates ours again).
inline Calls keysOf(const Calls& calls) {
  return without(calls, {"focus", "mouseMove", "mouseEnter", "mouseLeave", "paint", "resize"});
}

struct Win32WindowTest : WindowTest {
  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    win = std::make_unique<vantor_kit::RecordingWindow>();
    ASSERT_TRUE(driver->showAndFocus(win->nativeHandle()));
    driver->settle();
    win->calls.clear();
  }
  void TearDown() override { win.reset(); }

  HWND hwnd() const { return hwndOf(*win); }
  // Into the queue, as the system posts input; handled by the passes of the next settle.
  void post(UINT msg, WPARAM wParam, LPARAM lParam) {
    ASSERT_TRUE(::PostMessageW(hwnd(), msg, wParam, lParam));
  }
  // Straight into the window procedure, as the system sends its notifications.
  LRESULT send(UINT msg, WPARAM wParam, LPARAM lParam) { return ::SendMessageW(hwnd(), msg, wParam, lParam); }

  // A press and release of F12 posted after what a test posted: once its release arrived, every
  // message before it was handled. The calls up to it.
  Calls untilMarker() {
    const UINT scan = ::MapVirtualKeyW(VK_F12, MAPVK_VK_TO_VSC);
    post(WM_KEYDOWN, VK_F12, keyLParam(scan, false, false));
    post(WM_KEYUP, VK_F12, keyLParam(scan, false, true));
    const bool arrived = driver->pumpUntil([&] {
      const auto ups = win->callsOf("keyUp");
      return !ups.empty() && ups.back().key == Vantor::Event::K_F12;
    });
    EXPECT_TRUE(arrived) << "the marker never arrived";
    Calls r;
    for (const auto& c : win->calls) {
      if (c.key == Vantor::Event::K_F12) break;
      r.push_back(c);
    }
    win->calls.clear();
    return r;
  }

  vantor_kit::FakeClock clock{100000};
  std::unique_ptr<vantor_kit::RecordingWindow> win;
};

}  // namespace win32_window_test
