// The window procedure of the Win32 backend: window messages become the engine's input events.
#include "windowsapi.h"

#include <Vantor/ui/event.h>
#include <Vantor/ui/window.h>

#include <algorithm>

#include <windows.h>

namespace Vantor {

namespace {

// The last seen pressed state of each Alt key. Alt presses arrive as system keys, which the system
// does not always send (a menu loop, a press while another window was active): the state is read at
// every message instead.
bool altL = false;
bool altR = false;

constexpr LPARAM ExtendedKey = 0x1000000;

int lowSigned(LPARAM v) {
  return short(LOWORD(v));
}

int highSigned(LPARAM v) {
  return short(HIWORD(v));
}

Event::MouseButton buttonOf(UINT msg, WPARAM wParam) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      return Event::ButtonLeft;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      return Event::ButtonRight;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      return Event::ButtonMid;
    default:
      switch (HIWORD(wParam)) {
        case XBUTTON1:
          return Event::ButtonBack;
        case XBUTTON2:
          return Event::ButtonForward;
        default:
          return Event::ButtonNone;
      }
  }
}

}  // namespace

std::int64_t WindowsApi::windowProc(void* handle, std::uint32_t msg, std::uint64_t wParam,
                                    std::int64_t lParam) {
  const auto hwnd = static_cast<HWND>(handle);
  auto* owner     = reinterpret_cast<Vantor::Window*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (owner == nullptr) return ::DefWindowProcW(hwnd, msg, wParam, lParam);

  const bool leftAlt = (::GetKeyState(VK_LMENU) & 0x8000) != 0;
  if (leftAlt != altL) {
    altL = leftAlt;
    handleKeyEvent(owner, leftAlt ? WM_SYSKEYDOWN : WM_SYSKEYUP, VK_MENU, 0);
  }
  const bool rightAlt = (::GetKeyState(VK_RMENU) & 0x8000) != 0;
  if (rightAlt != altR) {
    altR = rightAlt;
    handleKeyEvent(owner, rightAlt ? WM_SYSKEYDOWN : WM_SYSKEYUP, VK_MENU, ExtendedKey);
  }

  switch (msg) {
    case WM_MOVE:
      owner->setPosition(lowSigned(lParam), highSigned(lParam));
      return 0;
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED) {
        SizeEvent e(std::uint32_t(LOWORD(lParam)), std::uint32_t(HIWORD(lParam)));
        dispatchResize(*owner, e);
      }
      return 0;
    case WM_ACTIVATE: {
      setCursorShape(owner->cursorShape());
      FocusEvent e(LOWORD(wParam) != WA_INACTIVE, Event::UnknownReason);
      dispatchFocus(*owner, e);
      break;
    }
    case WM_PAINT:
      if (!::IsIconic(hwnd)) {
        RECT r{};
        ::GetClientRect(hwnd, &r);
        if (r.right - r.left != 0 && r.bottom - r.top != 0) dispatchRender(*owner);
      }
      break;
    case WM_CLOSE: {
      // The window stays: an accepted close keeps everything running, an ignored one ends the loop.
      CloseEvent e;
      dispatchClose(*owner, e);
      if (!e.isAccepted()) SystemApi::exit();
      return 0;
    }
    case WM_SETCURSOR:
      if (::IsIconic(hwnd)) {
        setCursorShape(owner->cursorShape());
        return 0;
      }
      break;
    case WM_KEYDOWN:
    case WM_KEYUP:
      if (wParam != VK_MENU) handleKeyEvent(owner, msg, wParam, lParam);
      return 0;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      // Alt itself comes from the tracking above; the system keys keep working either way.
      if (wParam != VK_MENU) handleKeyEvent(owner, msg, wParam, lParam);
      break;
    case WM_MOUSEMOVE: {
      MouseEvent e(lowSigned(lParam), highSigned(lParam), Event::ButtonNone, Event::M_NoModifier, 0, 0,
                   Event::MouseMove);
      dispatchMouseMove(*owner, e);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN: {
      ::SetCapture(hwnd);
      MouseEvent e(lowSigned(lParam), highSigned(lParam), buttonOf(msg, wParam), Event::M_NoModifier, 0, 0,
                   Event::MouseDown);
      dispatchMouseDown(*owner, e);
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_XBUTTONUP: {
      ::ReleaseCapture();
      MouseEvent e(lowSigned(lParam), highSigned(lParam), buttonOf(msg, wParam), Event::M_NoModifier, 0, 0,
                   Event::MouseUp);
      dispatchMouseUp(*owner, e);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      // The one mouse message in screen coordinates.
      POINT p{lowSigned(lParam), highSigned(lParam)};
      ::ScreenToClient(hwnd, &p);
      MouseEvent e(p.x, p.y, Event::ButtonNone, Event::M_NoModifier, short(HIWORD(wParam)), 0,
                   Event::MouseWheel);
      dispatchMouseWheel(*owner, e);
      return 0;
    }
    case WM_DPICHANGED: {
      // The size stays; what changed is the scale the owner lays itself out by.
      SizeEvent e(std::uint32_t(std::max(owner->w(), 0)), std::uint32_t(std::max(owner->h(), 0)));
      dispatchResize(*owner, e);
      return 0;
    }
    default:
      break;
  }
  return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

void WindowsApi::handleKeyEvent(Vantor::Window* owner, std::uint32_t msg, std::uint64_t wParam,
                                std::int64_t lParam) {
  const bool extended = (lParam & ExtendedKey) != 0;
  UINT vk             = UINT(wParam);
  switch (wParam) {
    case VK_SHIFT:
      // The scan code tells the left Shift from the right one.
      vk = ::MapVirtualKeyA(UINT(lParam >> 16) & 0xFF, MAPVK_VSC_TO_VK_EX);
      break;
    case VK_CONTROL:
      vk = extended ? VK_RCONTROL : VK_LCONTROL;
      break;
    case VK_MENU:
      vk = extended ? VK_RMENU : VK_LMENU;
      break;
    default:
      break;
  }
  const auto key = Event::KeyType(translateKey(vk));

  BYTE state[256] = {};
  ::GetKeyboardState(state);
  WCHAR text[2] = {0, 0};
  if (vk != VK_ESCAPE) ::ToUnicode(vk, 0, state, text, 2, 0);
  const std::uint32_t code = text[0];

  // The left and right variants of Shift, Control and Alt share this scan code.
  const std::uint32_t scancode = ::MapVirtualKeyW(UINT(wParam), MAPVK_VK_TO_VSC);

  const bool down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
  KeyEvent e(key, code, Event::M_NoModifier, down ? Event::KeyDown : Event::KeyUp);
  if (down)
    dispatchKeyDown(*owner, e, scancode);
  else
    dispatchKeyUp(*owner, e, scancode);
}

}  // namespace Vantor
