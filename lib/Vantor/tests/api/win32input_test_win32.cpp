// Window messages of keys and the mouse, posted into a window of the Win32 backend, and the events
// its window procedure makes of them.
#include "win32windowtest.h"

#include <Vantor/system/systemapi.h>

#include <array>
#include <cstdint>

using namespace Vantor;
using namespace win32_window_test;

namespace {

// The thread's key state as GetKeyState and ToUnicode read it: set for a test, cleared afterwards.
struct KeyState {
  KeyState(std::initializer_list<std::pair<int, BYTE>> keys) {
    std::array<BYTE, 256> s{};
    for (auto [vk, v] : keys) s[size_t(vk)] = v;
    ::SetKeyboardState(s.data());
  }
  ~KeyState() {
    std::array<BYTE, 256> s{};
    ::SetKeyboardState(s.data());
  }
};

constexpr BYTE Pressed = 0x80;
constexpr BYTE Toggled = 0x01;

TEST(Win32KeyTable, VirtualKeysTranslateByTheBackendsTable) {
  SystemApi::createWindow(nullptr, SystemApi::Hidden);  // starts the backend, which loads its table
  for (int i = 0; i < 24; ++i) EXPECT_EQ(SystemApi::translateKey(VK_F1 + i), Event::K_F1 + i) << i;
  EXPECT_EQ(SystemApi::translateKey(VK_F1 + 24), Event::K_NoKey);
  struct Case {
    unsigned vk;
    Event::KeyType key;
  };
  const Case cases[] = {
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
      {'0', Event::K_0},
      {'9', Event::K_9},
      {'A', Event::K_A},
      {'Z', Event::K_Z},
      {'Z' + 1, Event::K_NoKey},
      {'9' + 1, Event::K_NoKey},
      // The plain Shift, Control and Alt codes are made left or right before the lookup.
      {VK_SHIFT, Event::K_NoKey},
      {VK_CONTROL, Event::K_NoKey},
      {VK_MENU, Event::K_NoKey},
      {VK_NUMPAD1, Event::K_NoKey},
      {VK_LWIN, Event::K_NoKey},
      {VK_OEM_COMMA, Event::K_NoKey},
  };
  for (const Case& c : cases) EXPECT_EQ(SystemApi::translateKey(c.vk), c.key) << std::hex << c.vk;
}

using Win32Keys = Win32WindowTest;

TEST_F(Win32Keys, KeysTranslateWithTheirCharacters) {
  struct Case {
    const char* what;
    UINT vk;
    bool extended;
    Event::KeyType key;
    std::uint32_t code;
    bool numLock;
    // A modifier key's release carries the modifier it held.
    int releaseModifier = 0;
  };
  const Case cases[] = {
      {"letter", 'A', false, Event::K_A, 'a', false},
      {"digit", '7', false, Event::K_7, '7', false},
      // The system's text of Escape is 0x1B; the backend leaves it out.
      {"escape", VK_ESCAPE, false, Event::K_ESCAPE, 0, false},
      {"return", VK_RETURN, false, Event::K_Return, '\r', false},
      {"F1", VK_F1, false, Event::K_F1, 0, false},
      {"F11", VK_F11, false, Event::K_F11, 0, false},
      {"space", VK_SPACE, false, Event::K_Space, ' ', false},
      {"left arrow", VK_LEFT, true, Event::K_Left, 0, false},
      {"punctuation", VK_OEM_COMMA, false, Event::K_NoKey, ',', false},
      {"keypad digit", VK_NUMPAD1, false, Event::K_NoKey, '1', true},
      {"right Control", VK_CONTROL, true, Event::K_RControl, 0, false, Event::M_Ctrl | Event::M_Command},
      {"left Control", VK_CONTROL, false, Event::K_LControl, 0, false, Event::M_Ctrl | Event::M_Command},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyState state{{VK_NUMLOCK, c.numLock ? Toggled : BYTE(0)}};
    const UINT scan = ::MapVirtualKeyW(c.vk, MAPVK_VK_TO_VSC);
    post(WM_KEYDOWN, c.vk, keyLParam(scan, c.extended, false));
    post(WM_KEYUP, c.vk, keyLParam(scan, c.extended, true));
    const Calls got = keysOf(untilMarker());
    ASSERT_EQ(names(got), (std::vector<std::string>{"keyDown", "keyUp"}));
    for (const auto& call : got) {
      EXPECT_EQ(call.key, c.key) << call.handler;
      EXPECT_EQ(call.code, c.code) << call.handler;
    }
    EXPECT_EQ(got[0].modifier, 0);
    EXPECT_EQ(got[1].modifier, c.releaseModifier);
  }
}

TEST_F(Win32Keys, LeftAndRightShiftAreToldApartByTheirScanCodes) {
  struct Case {
    const char* what;
    UINT scan;
    Event::KeyType key;
  };
  for (const Case& c : {Case{"left", ::MapVirtualKeyW(VK_LSHIFT, MAPVK_VK_TO_VSC), Event::K_LShift},
                        Case{"right", ::MapVirtualKeyW(VK_RSHIFT, MAPVK_VK_TO_VSC), Event::K_RShift}}) {
    post(WM_KEYDOWN, VK_SHIFT, keyLParam(c.scan, false, false));
    post(WM_KEYUP, VK_SHIFT, keyLParam(c.scan, false, true));
    const Calls got = keysOf(untilMarker());
    ASSERT_EQ(names(got), (std::vector<std::string>{"keyDown", "keyUp"})) << c.what;
    EXPECT_EQ(got[0].key, c.key) << c.what;
    EXPECT_EQ(got[1].key, c.key) << c.what;
  }
}

TEST_F(Win32Keys, LeftAndRightControlShareOneScanCode) {
  // Both come as VK_CONTROL with the scan code of the left key; the extended flag tells the right
  // one. Pressed while the left one is held, the right one is the same key again: a repeat.
  const UINT scan = ::MapVirtualKeyW(VK_CONTROL, MAPVK_VK_TO_VSC);
  post(WM_KEYDOWN, VK_CONTROL, keyLParam(scan, false, false));
  post(WM_KEYDOWN, VK_CONTROL, keyLParam(scan, true, false));
  post(WM_KEYUP, VK_CONTROL, keyLParam(scan, true, true));
  post(WM_KEYUP, VK_CONTROL, keyLParam(scan, false, true));
  const Calls got = keysOf(untilMarker());
  ASSERT_EQ(names(got), (std::vector<std::string>{"keyDown", "keyRepeat", "keyUp"}));
  EXPECT_EQ(got[0].key, Event::K_LControl);
  EXPECT_EQ(got[1].key, Event::K_RControl);
  EXPECT_EQ(got[2].key, Event::K_RControl);
  // The first release ended the shared key, so the left key's release changed nothing: its flag is
  // set until its next press and release, as with one physical key.
  post(WM_KEYDOWN, VK_CONTROL, keyLParam(scan, false, false));
  post(WM_KEYUP, VK_CONTROL, keyLParam(scan, false, true));
  const Calls left = keysOf(untilMarker());
  ASSERT_EQ(names(left), (std::vector<std::string>{"keyDown", "keyUp"}));
  EXPECT_EQ(left[0].modifier, Event::M_Ctrl | Event::M_Command);
}

TEST_F(Win32Keys, ControlThenAGivesTheControlModifiers) {
  const UINT ctrl = ::MapVirtualKeyW(VK_CONTROL, MAPVK_VK_TO_VSC);
  const UINT a    = ::MapVirtualKeyW('A', MAPVK_VK_TO_VSC);
  post(WM_KEYDOWN, VK_CONTROL, keyLParam(ctrl, false, false));
  post(WM_KEYDOWN, 'A', keyLParam(a, false, false));
  post(WM_KEYUP, 'A', keyLParam(a, false, true));
  post(WM_KEYUP, VK_CONTROL, keyLParam(ctrl, false, true));
  const Calls got = keysOf(untilMarker());
  ASSERT_EQ(names(got), (std::vector<std::string>{"keyDown", "keyDown", "keyUp", "keyUp"}));
  EXPECT_EQ(got[0].modifier, 0);
  EXPECT_EQ(got[1].key, Event::K_A);
  EXPECT_EQ(got[1].modifier, Event::M_Ctrl | Event::M_Command);
  EXPECT_EQ(got[3].key, Event::K_LControl);
  EXPECT_EQ(got[3].modifier, Event::M_Ctrl | Event::M_Command);
}

TEST_F(Win32Keys, AutoRepeatBecomesKeyRepeat) {
  const UINT scan = ::MapVirtualKeyW('B', MAPVK_VK_TO_VSC);
  for (int i = 0; i < 3; ++i) post(WM_KEYDOWN, 'B', keyLParam(scan, false, false) | LPARAM(i > 0) << 30);
  post(WM_KEYUP, 'B', keyLParam(scan, false, true));
  const Calls got = keysOf(untilMarker());
  ASSERT_EQ(names(got), (std::vector<std::string>{"keyDown", "keyRepeat", "keyRepeat", "keyUp"}));
  for (const auto& c : got) EXPECT_EQ(c.code, std::uint32_t('b')) << c.handler;
}

TEST_F(Win32Keys, AltComesFromTheKeyStateSeenAtAnyMessage) {
  // The Alt keys' own system-key messages make no events: the state read at the next message does,
  // whichever message that is.
  struct Case {
    const char* what;
    int vk;
    bool extended;
    Event::KeyType key;
  };
  for (const Case& c :
       {Case{"right Alt", VK_RMENU, true, Event::K_RAlt}, Case{"left Alt", VK_LMENU, false, Event::K_LAlt}}) {
    SCOPED_TRACE(c.what);
    const UINT scan = ::MapVirtualKeyW(VK_MENU, MAPVK_VK_TO_VSC);
    // Without the Alt-down context bit: with it, the default procedure would take the press and
    // release of Alt alone for the keyboard's way into the window menu, and run the menu's loop.
    send(WM_SYSKEYDOWN, VK_MENU, keyLParam(scan, c.extended, false));
    EXPECT_TRUE(keysOf(win->calls).empty());
    {
      KeyState held{{c.vk, Pressed}, {VK_MENU, Pressed}};
      send(WM_NULL, 0, 0);
      send(WM_NULL, 0, 0);  // the state did not change: no second press
    }
    send(WM_SYSKEYUP, VK_MENU, keyLParam(scan, c.extended, true));
    const Calls got = keysOf(win->calls);
    win->calls.clear();
    ASSERT_EQ(names(got), (std::vector<std::string>{"keyDown", "keyUp"}));
    EXPECT_EQ(got[0].key, c.key);
    EXPECT_EQ(got[1].key, c.key);
  }
}

TEST_F(Win32Keys, SystemKeysAreKeysToo) {
  const UINT scan = ::MapVirtualKeyW('X', MAPVK_VK_TO_VSC);
  send(WM_SYSKEYDOWN, 'X', keyLParam(scan, false, false));
  send(WM_SYSKEYUP, 'X', keyLParam(scan, false, true));
  const Calls got = keysOf(win->calls);
  ASSERT_EQ(names(got), (std::vector<std::string>{"keyDown", "keyUp"}));
  EXPECT_EQ(got[0].key, Event::K_X);
}

TEST_F(Win32Keys, InjectedKeysTakeTheWholeWay) {
  // SendInput goes through the system's input queue and its key state, as a keyboard does.
  auto key = [](WORD vk, bool up) {
    INPUT in{};
    in.type       = INPUT_KEYBOARD;
    in.ki.wVk     = vk;
    in.ki.wScan   = WORD(::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return in;
  };
  INPUT keys[] = {key(VK_SHIFT, false), key('Q', false), key('Q', true), key(VK_SHIFT, true)};
  ASSERT_EQ(::SendInput(4, keys, sizeof(INPUT)), 4u);
  ASSERT_TRUE(driver->pumpUntil([&] { return keysOf(win->calls).size() >= 4; }));
  const Calls got = keysOf(win->calls);
  ASSERT_EQ(names(got), (std::vector<std::string>{"keyDown", "keyDown", "keyUp", "keyUp"}));
  EXPECT_EQ(got[0].key, Event::K_LShift);
  EXPECT_EQ(got[1].key, Event::K_Q);
  EXPECT_EQ(got[1].code, std::uint32_t('Q'));  // the state the system keeps holds the Shift
  EXPECT_EQ(got[1].modifier, Event::M_Shift);
  EXPECT_EQ(got[3].key, Event::K_LShift);
}

using Win32Mouse = Win32WindowTest;

TEST_F(Win32Mouse, ButtonsPressAndReleaseWithCapture) {
  struct Case {
    const char* what;
    UINT down, up;
    WPARAM wParam;
    Event::MouseButton button;
  };
  const Case cases[] = {
      {"left", WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, Event::ButtonLeft},
      {"right", WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON, Event::ButtonRight},
      {"middle", WM_MBUTTONDOWN, WM_MBUTTONUP, MK_MBUTTON, Event::ButtonMid},
      {"back", WM_XBUTTONDOWN, WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON1), Event::ButtonBack},
      {"forward", WM_XBUTTONDOWN, WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON2), Event::ButtonForward},
      {"unknown X button", WM_XBUTTONDOWN, WM_XBUTTONUP, MAKEWPARAM(0, 3), Event::ButtonNone},
  };
  int x = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clock.advance(5000);  // never a double click
    send(c.down, c.wParam, MAKELPARAM(x, 20));
    EXPECT_EQ(::GetCapture(), hwnd());
    send(c.up, c.wParam & 0xFFFF0000, MAKELPARAM(x, 21));  // the X button stays named, the state goes
    EXPECT_EQ(::GetCapture(), nullptr);
    const Calls got = without(win->calls, {"focus", "mouseMove", "mouseEnter", "mouseLeave", "paint"});
    win->calls.clear();
    ASSERT_EQ(names(got), (std::vector<std::string>{"mouseDown", "mouseUp"}));
    EXPECT_EQ(got[0].button, c.button);
    EXPECT_EQ(got[1].button, c.button);
    EXPECT_EQ(got[0].x, x);
    EXPECT_EQ(got[0].y, 20);
    EXPECT_EQ(got[1].y, 21);
    EXPECT_EQ(got[0].modifier, 0);
    ++x;
  }
}

TEST_F(Win32Mouse, TwoQuickPressesAreADoubleClickOfTheDispatcher) {
  // The class has no CS_DBLCLKS: the system sends two presses, and the dispatcher tells the second.
  send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  send(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  clock.advance(300);
  send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  send(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(names(without(win->calls, {"focus", "mouseMove", "mouseEnter", "paint"})),
            (std::vector<std::string>{"mouseDown", "mouseUp", "doubleClick", "mouseUp"}));
}

TEST_F(Win32Mouse, TheWheelComesInScreenCoordinates) {
  ASSERT_TRUE(::SetWindowPos(hwnd(), nullptr, 100, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
  driver->settle();
  POINT origin{0, 0};
  ASSERT_TRUE(::ClientToScreen(hwnd(), &origin));
  ASSERT_NE(origin.x, 0);
  struct Case {
    short delta;
  };
  for (const Case c : {Case{WHEEL_DELTA}, Case{-2 * WHEEL_DELTA}}) {
    win->calls.clear();
    send(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(c.delta)), MAKELPARAM(origin.x + 10, origin.y + 20));
    const auto wheel = win->callsOf("mouseWheel");
    ASSERT_EQ(wheel.size(), 1u) << c.delta;
    EXPECT_EQ(wheel[0].delta, c.delta);
    EXPECT_EQ(wheel[0].x, 10);
    EXPECT_EQ(wheel[0].y, 20);
  }
}

TEST_F(Win32Mouse, PositionsAreSignedWords) {
  send(WM_MOUSEMOVE, 0, MAKELPARAM(0xFFFF, 10));
  const auto moves = win->callsOf("mouseMove");
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves.back().x, -1);
  EXPECT_EQ(moves.back().y, 10);
  EXPECT_EQ(moves.back().button, Event::ButtonNone);

  send(WM_MOVE, 0, MAKELPARAM(WORD(-8), 40));
  EXPECT_EQ(win->pos(), Point(-8, 40));
}

TEST_F(Win32Mouse, TheCursorJumpIsNoMove) {
  driver->movePointer(win->nativeHandle(), 5, 5);
  driver->settle();
  win->calls.clear();
  win->warpCursor(100, 120);
  Application::processEvents();
  const Calls got = untilMarker();
  for (const auto& c : got) EXPECT_NE(c.handler, "mouseMove");
  POINT p{};
  ASSERT_TRUE(::GetCursorPos(&p));
  ASSERT_TRUE(::ScreenToClient(hwnd(), &p));
  EXPECT_EQ(p.x, 100);
  EXPECT_EQ(p.y, 120);
}

TEST_F(Win32Mouse, InjectedInputTakesTheWholeWay) {
  // SendInput goes through the system's input queue, as a real device does.
  driver->movePointer(win->nativeHandle(), 30, 40);
  driver->settle();
  win->calls.clear();
  driver->button(1, true);
  driver->button(1, false);
  ASSERT_TRUE(driver->pumpUntil([&] { return !win->callsOf("mouseUp").empty(); }));
  const Calls got = without(win->calls, {"focus", "mouseMove", "mouseEnter", "paint"});
  ASSERT_EQ(names(got), (std::vector<std::string>{"mouseDown", "mouseUp"}));
  EXPECT_EQ(got[0].x, 30);
  EXPECT_EQ(got[0].y, 40);
}

}  // namespace
