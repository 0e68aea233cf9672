// On Windows the window tests drive the engine's Win32 windows with the system's own input injection.
#include "windowdriver.h"

#include <Vantor/system/api/windowsapi.h>
#include <Vantor/system/application.h>
#include <Vantor/utility/widepath.h>

#include <thread>

#include <windows.h>

namespace vantor_kit {
namespace {

HWND hwndOf(Vantor::SystemApi::Window* w) {
  return static_cast<HWND>(Vantor::WindowsApi::nativeWindow(w));
}

bool hasMessages() {
  MSG msg;
  return ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE) != 0;
}

}  // namespace

bool canOpenDisplay() {
  return ::GetSystemMetrics(SM_CXSCREEN) > 0;
}

DisplayLock::DisplayLock() {
  // A named mutex is seen by every process of the session (under Wine: of the prefix's server).
  const HANDLE m = ::CreateMutexW(nullptr, FALSE, L"vantor-window-tests");
  if (m == nullptr) return;
  // An owner that ended without releasing it (WAIT_ABANDONED) hands it over all the same.
  ::WaitForSingleObject(m, INFINITE);
  handle = reinterpret_cast<std::intptr_t>(m);
}

DisplayLock::~DisplayLock() {
  if (handle == -1) return;
  const auto m = reinterpret_cast<HANDLE>(handle);
  ::ReleaseMutex(m);
  ::CloseHandle(m);
}

struct WindowDriver::Impl {};

WindowDriver::WindowDriver() = default;

WindowDriver::~WindowDriver() = default;

bool WindowDriver::showAndFocus(Vantor::SystemApi::Window* w) {
  const HWND hwnd = hwndOf(w);
  if (!pumpUntil([&] { return ::IsWindowVisible(hwnd) != 0; })) return false;
  RECT r{};
  ::GetClientRect(hwnd, &r);
  movePointer(w, (r.right - r.left) / 2, (r.bottom - r.top) / 2);
  // Asked again until it holds: under Wine a window another process's window took the focus from,
  // or one the X server has not shown yet, may refuse the first request.
  return pumpUntil([&] {
    if (::GetForegroundWindow() != hwnd) ::SetForegroundWindow(hwnd);
    if (::GetFocus() != hwnd) ::SetFocus(hwnd);
    return ::GetForegroundWindow() == hwnd && ::GetFocus() == hwnd;
  });
}

void WindowDriver::button(unsigned b, bool press) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  switch (b) {
    case 1:
      in.mi.dwFlags = press ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
      break;
    case 2:
      in.mi.dwFlags = press ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP;
      break;
    case 3:
      in.mi.dwFlags = press ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP;
      break;
    default:
      return;
  }
  ::SendInput(1, &in, sizeof(in));
}

void WindowDriver::movePointer(Vantor::SystemApi::Window* w, int x, int y) {
  POINT p{x, y};
  ::ClientToScreen(hwndOf(w), &p);
  ::SetCursorPos(p.x, p.y);
}

void WindowDriver::resizeWindow(Vantor::SystemApi::Window* w, unsigned width, unsigned height) {
  const HWND hwnd = hwndOf(w);
  RECT r{0, 0, LONG(width), LONG(height)};
  ::AdjustWindowRectEx(&r, DWORD(::GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                       DWORD(::GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
  ::SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
}

void WindowDriver::destroyNativeWindow(Vantor::SystemApi::Window* w) {
  ::DestroyWindow(hwndOf(w));
}

std::string WindowDriver::title(Vantor::SystemApi::Window* w) const {
  const HWND hwnd = hwndOf(w);
  std::wstring text(size_t(::GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(size_t(::GetWindowTextW(hwnd, text.data(), int(text.size()))));
  return Vantor::WidePath::toUtf8(text);
}

bool WindowDriver::pumpUntil(const std::function<bool()>& cond, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (long pass = 0; pass < 10000000; ++pass) {
    if (cond()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    Vantor::Application::processEvents();
  }
  return cond();
}

void WindowDriver::settle() {
  // Injected input and the window system's own messages reach the queue a little later than the
  // call that caused them: the queue counts as settled once it stayed empty for a few checks.
  for (int quiet = 0, i = 0; quiet < 3 && i < 100000; ++i) {
    if (hasMessages()) {
      quiet = 0;
      Vantor::Application::processEvents();
    } else {
      ++quiet;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

}  // namespace vantor_kit
