/*
 * Implements the window-system backend on Win32. The constructor registers one window class whose
 * procedure forwards to windowProc, and every window made from it carries its owner in
 * GWLP_USERDATA, where the render pass reads it back. A pass of the event loop handles one queued
 * message or, when the queue is empty, runs the timer callback and renders the windows that are
 * not minimised. The set of live windows tells a pass which ones were destroyed while it was
 * rendering, and isExit ends the loop.
 */
#include "windowsapi.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/ui/event.h>
#include <Vantor/ui/window.h>
#include <Vantor/utility/textcodec.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_set>

#include <windows.h>

namespace Vantor {

namespace {

// Every native window made here and not yet destroyed.
std::unordered_set<SystemApi::Window*> windows;
// Set by implExit or by a WM_QUIT taken from the queue. Nothing here clears it, so a later
// implExec returns at once.
std::atomic_bool isExit{false};

constexpr wchar_t ClassName[] = L"Vantor.Window";

// Virtual-key codes of the unshifted keys. The function-key range starts at F1 and runs 24 codes, so
// F13 to F24 of the extended keyboards count as well.
const SystemApi::TranslateKeyPair k[] = {
    {VK_LCONTROL, Event::K_LControl},
    {VK_RCONTROL, Event::K_RControl},
    {VK_LSHIFT, Event::K_LShift},
    {VK_RSHIFT, Event::K_RShift},
    {VK_LMENU, Event::K_LAlt},
    {VK_RMENU, Event::K_RAlt},
    {VK_LEFT, Event::K_Left},
    {VK_RIGHT, Event::K_Right},
    {VK_UP, Event::K_Up},
    {VK_DOWN, Event::K_Down},
    {VK_ESCAPE, Event::K_ESCAPE},
    {VK_BACK, Event::K_Back},
    {VK_TAB, Event::K_Tab},
    {VK_DELETE, Event::K_Delete},
    {VK_INSERT, Event::K_Insert},
    {VK_HOME, Event::K_Home},
    {VK_END, Event::K_End},
    {VK_PAUSE, Event::K_Pause},
    {VK_RETURN, Event::K_Return},
    {VK_SPACE, Event::K_Space},
    {VK_CAPITAL, Event::K_CapsLock},
    {VK_F1, Event::K_F1},
    {'0', Event::K_0},
    {'A', Event::K_A},
    {0, 0},
};

HWND toHwnd(SystemApi::Window* w) {
  return reinterpret_cast<HWND>(w);
}

// A function found at run time; through the generic function type, which converts to any other
// without a warning.
template <class Fn>
Fn lookUp(const char* module, const char* name) {
  // The library reference is not released, so the returned function pointer stays valid. The
  // result is null when either the module or the name is missing, and callers must test it.
  const HMODULE lib = ::LoadLibraryA(module);
  if (lib == nullptr) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(lib, name)));
}

// Windows 10 1703 and later; the older systems keep the process DPI-unaware.
using SetDpiAwarenessContextFn = BOOL(WINAPI*)(HANDLE);
// Windows 10 1607 and later; the older systems scale by 1.
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);

}  // namespace

WindowsApi::WindowsApi() {
  setupKeyTranslate(k, 24);

  // DPI awareness has to be set before the process makes its first window, hence before the class
  // is even registered.
  if (auto setAwareness = lookUp<SetDpiAwarenessContextFn>("User32", "SetProcessDpiAwarenessContext"))
    setAwareness(reinterpret_cast<HANDLE>(std::intptr_t(-3)));  // per monitor

  const HINSTANCE module = ::GetModuleHandleA(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  // The redraw flags invalidate the whole client area when the width or height changes; CS_OWNDC
  // gives each window a device context of its own.
  wc.style  = CS_VREDRAW | CS_HREDRAW | CS_OWNDC;
  // Without CALLBACK in the lambda's type: the x64 calling convention is the only one.
  wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
    return LRESULT(windowProc(hwnd, msg, wParam, lParam));
  };
  wc.hInstance     = module;
  // Looked up in the program's own resources. Without such an icon the handle is null and the
  // system shows its default one.
  wc.hIcon         = ::LoadIconA(module, MAKEINTRESOURCEA(32512));
  wc.hIconSm       = wc.hIcon;
  wc.lpszClassName = ClassName;
  if (::RegisterClassExW(&wc) == 0) throw std::system_error(SystemErrc::InvalidWindowClass);
}

// The class stays registered: windows of it may outlive the backend at process exit.
WindowsApi::~WindowsApi() = default;

void* WindowsApi::nativeInstance() {
  return ::GetModuleHandleA(nullptr);
}

void* WindowsApi::nativeWindow(SystemApi::Window* w) {
  return toHwnd(w);
}

SystemApi::Window* WindowsApi::implCreateWindow(Vantor::Window* owner, std::uint32_t w, std::uint32_t h) {
  return implCreateWindow(owner, w, h, Normal);
}

SystemApi::Window* WindowsApi::implCreateWindow(Vantor::Window* owner, ShowMode sm) {
  // These metrics are the client area of a maximised window, without caption and taskbar;
  // implSetAsFullscreen uses the whole screen instead.
  const auto screenW = std::uint32_t(::GetSystemMetrics(SM_CXFULLSCREEN));
  const auto screenH = std::uint32_t(::GetSystemMetrics(SM_CYFULLSCREEN));
  Window* w          = nullptr;
  switch (sm) {
    case Hidden:
      return implCreateWindow(owner, 1, 1, Hidden);
    case Minimized:
      // The four-argument overload already makes the window visible for Normal; ShowWindow then
      // moves it to the requested state.
      w = implCreateWindow(owner, 800, 600, Normal);
      if (w != nullptr) ::ShowWindow(toHwnd(w), SW_MINIMIZE);
      return w;
    case Normal:
      w = implCreateWindow(owner, 800, 600, Normal);
      if (w != nullptr) ::ShowWindow(toHwnd(w), SW_SHOWNORMAL);
      return w;
    case Maximized:
    case FullScreen:
      w = implCreateWindow(owner, screenW, screenH, Normal);
      if (w != nullptr) ::ShowWindow(toHwnd(w), SW_SHOWMAXIMIZED);
      if (w != nullptr && sm == FullScreen) SystemApi::setAsFullscreen(w, true);
      return w;
  }
  return nullptr;
}

SystemApi::Window* WindowsApi::implCreateWindow(Vantor::Window* owner, std::uint32_t w, std::uint32_t h,
                                                ShowMode sm) {
  // The requested size is the client area, so the frame is added around it. With borders of 8
  // pixels a width of 800 becomes -8 to 808, and the window is created 816 wide.
  RECT r{0, 0, LONG(w), LONG(h)};
  ::AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
  const DWORD style = sm == Hidden ? 0 : WS_OVERLAPPEDWINDOW | WS_VISIBLE;
  const HWND hwnd = ::CreateWindowExW(0, ClassName, nullptr, style, 0, 0, r.right - r.left, r.bottom - r.top,
                                      nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr);
  if (hwnd == nullptr) return nullptr;
  // The messages of the creation itself went to the default procedure: the owner reads the client
  // rectangle once the handle is back.
  ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, LONG_PTR(owner));
  auto* handle = reinterpret_cast<Window*>(hwnd);
  try {
    // If the set cannot grow, the native window is given up before the exception travels on, so
    // none is left that the render pass does not know.
    windows.insert(handle);
  } catch (...) {
    SystemApi::destroyWindow(handle);
    throw;
  }
  return handle;
}

void WindowsApi::implDestroyWindow(Window* w) {
  // Erased first: the messages DestroyWindow sends while it runs already find the window gone from
  // the set, and a render pass in progress skips it.
  windows.erase(w);
  ::DestroyWindow(toHwnd(w));
}

void WindowsApi::implExit() {
  // The flag alone ends implExec; the posted WM_QUIT also reaches a message loop that does not
  // look at the flag, such as one the system runs itself.
  isExit.exchange(true);
  ::PostQuitMessage(0);
}

Rect WindowsApi::implWindowClientRect(Window* w) {
  // Client coordinates start at 0, 0, so only the size carries information. If the call fails, the
  // zeroed rectangle yields an empty result.
  RECT r{};
  ::GetClientRect(toHwnd(w), &r);
  return Rect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

bool WindowsApi::implSetAsFullscreen(Window* w, bool fullScreen) {
  if (SystemApi::isFullscreen(w) == fullScreen) return true;
  const int screenW    = ::GetSystemMetrics(SM_CXSCREEN);
  const int screenH    = ::GetSystemMetrics(SM_CYSCREEN);
  const HWND hwnd      = toHwnd(w);
  // WS_POPUP doubles as the record of the fullscreen state: implIsFullscreen reads it back from
  // the style. SWP_FRAMECHANGED below makes the system apply the new style, and leaving fullscreen
  // ends in a maximised window, not at the earlier size.
  const LONG_PTR style = fullScreen ? WS_POPUP | WS_VISIBLE : WS_OVERLAPPEDWINDOW | WS_VISIBLE;
  ::SetWindowLongPtrA(hwnd, GWL_STYLE, style);
  ::SetWindowPos(hwnd, nullptr, 0, 0, screenW, screenH, SWP_FRAMECHANGED);
  ::ShowWindow(hwnd, fullScreen ? SW_SHOW : SW_SHOWMAXIMIZED);
  return true;
}

bool WindowsApi::implIsFullscreen(Window* w) {
  return (::GetWindowLongPtrA(toHwnd(w), GWL_STYLE) & WS_POPUP) != 0;
}

void WindowsApi::implSetCursorPosition(Window* w, int x, int y) {
  POINT p{x, y};
  ::ClientToScreen(toHwnd(w), &p);
  ::SetCursorPos(p.x, p.y);
  // The jump itself is no mouse move.
  MSG msg;
  while (::PeekMessageA(&msg, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE | PM_NOYIELD)) {
  }
}

void WindowsApi::implShowCursor(Window*, CursorShape cursor) {
  setCursorShape(cursor);
}

void WindowsApi::setCursorShape(CursorShape cursor) {
  // The system cursors loaded below are shared, so they need no release. A shape without a case of
  // its own becomes the arrow.
  LPCSTR id = IDC_ARROW;
  switch (cursor) {
    case CursorShape::Hidden:
      ::SetCursor(nullptr);
      return;
    case CursorShape::IBeam:
      id = IDC_IBEAM;
      break;
    case CursorShape::SizeVer:
      id = IDC_SIZENS;
      break;
    case CursorShape::SizeHor:
      id = IDC_SIZEWE;
      break;
    case CursorShape::SizeBDiag:
      id = IDC_SIZENESW;
      break;
    case CursorShape::SizeFDiag:
      id = IDC_SIZENWSE;
      break;
    case CursorShape::SizeAll:
      id = IDC_SIZEALL;
      break;
    case CursorShape::Arrow:
    default:
      id = IDC_ARROW;
      break;
  }
  ::SetCursor(::LoadCursorA(nullptr, id));
}

float WindowsApi::implUiScale(Window* w) {
  // Looked up once, at the first call; null on systems without the function.
  static const auto getDpi = lookUp<GetDpiForWindowFn>("User32", "GetDpiForWindow");
  if (getDpi == nullptr) return 1.f;
  const UINT dpi = getDpi(toHwnd(w));
  // 96 dpi is a scale of 1, so 144 dpi gives 1.5. A dpi of 0 means the window handle was not
  // valid.
  return dpi != 0 ? float(dpi / 96.0) : 1.f;
}

bool WindowsApi::implIsRunning() {
  return !isExit.load();
}

int WindowsApi::implExec(AppCallBack& cb) {
  while (!isExit.load()) implProcessEvents(cb);
  return 0;
}

void WindowsApi::implProcessEvents(AppCallBack& cb) {
  if (isExit.load()) return;
  MSG msg;
  // One message per call: implExec checks isExit again after each, and timer and rendering wait
  // until the queue is empty.
  if (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      isExit.exchange(true);
    } else {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
    std::this_thread::yield();
    return;
  }
  if (cb.onTimer() == 0) std::this_thread::yield();

  // A render may create or destroy windows: walk a snapshot, skipping windows gone meanwhile.
  constexpr std::size_t Inline = 16;
  std::array<Window*, Inline> small;
  std::unique_ptr<Window*[]> large;
  const std::size_t count = windows.size();
  Window** list           = small.data();
  // Up to 16 windows fit the array on the stack; the seventeenth moves the snapshot to the heap.
  if (count > Inline) {
    large.reset(new Window*[count]);
    list = large.get();
  }
  std::size_t n = 0;
  for (Window* w : windows) list[n++] = w;
  for (std::size_t i = 0; i < n; ++i) {
    Window* w = list[i];
    if (windows.find(w) == windows.end()) continue;
    const HWND hwnd = toHwnd(w);
    auto* owner     = reinterpret_cast<Vantor::Window*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (owner != nullptr && !::IsIconic(hwnd)) dispatchRender(*owner);
  }
}

void WindowsApi::implSetWindowTitle(Window* w, const char* utf8) {
  // A null title counts as empty. wchar_t is 16 bits wide on Windows, which is what lets the
  // UTF-16 text be passed through a cast.
  const std::u16string title = TextCodec::toUtf16(utf8 != nullptr ? utf8 : "");
  ::SetWindowTextW(toHwnd(w), reinterpret_cast<const wchar_t*>(title.c_str()));
}

}  // namespace Vantor
