/*
 * Separates what the program asks of the window system from how a platform does it. The static
 * functions are the callers' side, and a platform class derives from SystemApi and overrides the
 * impl functions behind them. That class also calls the protected dispatch functions to deliver
 * native events. The key tables are static, so they exist once per process, like the backend.
 * Running the event loop is private and open only to the friend classes.
 */
#pragma once

#include <Vantor/math/basicpoint.h>
#include <Vantor/math/rect.h>
#include <Vantor/math/size.h>
#include <Vantor/utility/export.h>

#include <cstdint>
#include <vector>

namespace Vantor {

class Window;
class UiOverlay;
class MouseEvent;
class KeyEvent;
class SizeEvent;
class CloseEvent;
class FocusEvent;
class PaintEvent;
class Application;
class EventDispatcher;

// Reaches the backend unchanged through showCursor(); a new value needs handling in each backend's
// implShowCursor().
enum class CursorShape : std::uint8_t {
  Arrow     = 0,
  Hidden    = 1,
  IBeam     = 2,
  SizeVer   = 3,
  SizeHor   = 4,
  SizeBDiag = 5,
  SizeFDiag = 6,
  SizeAll   = 7,
};

// The boundary to the platform window system: one process-wide backend behind static front functions,
// the translation of native key codes, and the entry points through which the backend hands native
// events to the one event dispatcher.
class VANTOR_API SystemApi {
 public:
  // An opaque native window; the backend alone knows what it is.
  struct Window;

  // Picks the createWindow() overload that passes no size, leaving the dimensions to the backend.
  enum ShowMode : std::uint8_t {
    Minimized  = 0,
    Normal     = 1,
    Maximized  = 2,
    FullScreen = 3,
    Hidden     = 4,
  };

  // The event loop's way back into the application: exec() and processEvent() hand it to the
  // backend by reference, so it must outlive the call.
  class VANTOR_API AppCallBack {
   public:
    virtual ~AppCallBack();
    // Fires the due timers; returns how many fired.
    virtual std::uint32_t onTimer() = 0;
  };

  // One row of the table for setupKeyTranslate(). A row with result K_NoKey ends the table.
  struct TranslateKeyPair {
    std::uint16_t src;     // native key code
    std::uint16_t result;  // Event::KeyType
  };

  SystemApi(const SystemApi&)            = delete;
  SystemApi& operator=(const SystemApi&) = delete;
  virtual ~SystemApi();

  // Inside this class plain Window means the opaque native struct, so the widget class has to be
  // written Vantor::Window.
  static Window* createWindow(Vantor::Window* owner, std::uint32_t w, std::uint32_t h);
  static Window* createWindow(Vantor::Window* owner, ShowMode sm);
  static void destroyWindow(Window* w);
  static void exit();

  static Rect windowClientRect(Window* w);
  static bool setAsFullscreen(Window* w, bool fullScreen);
  static bool isFullscreen(Window* w);
  static void setWindowTitle(Window* w, const char* utf8);
  static float uiScale(Window* w);

  static std::uint16_t translateKey(std::uint64_t code);
  // funcCount is the length of the run that a K_F1 row covers: with src 112 and a count of 12,
  // codes 112 to 123 translate.
  static void setupKeyTranslate(const TranslateKeyPair* pairs, std::uint16_t funcCount);

  // The dispatcher keeps overlays as plain pointers, so one must be taken out before its memory
  // goes away.
  static void addOverlay(UiOverlay* ui);
  static void takeOverlay(UiOverlay* ui);

 protected:
  SystemApi();

  // Defined once in each platform's backend source; a build must link exactly one of them.
  static SystemApi& inst();

  static void setCursorPosition(Window* w, int x, int y);
  static void showCursor(Window* w, CursorShape cursor);

  // Events are passed by non-const reference, so the backend can read after the call whatever the
  // dispatcher changed in them.
  static void dispatchMouseDown(Vantor::Window& w, MouseEvent& e);
  static void dispatchMouseUp(Vantor::Window& w, MouseEvent& e);
  static void dispatchMouseMove(Vantor::Window& w, MouseEvent& e);
  static void dispatchMouseWheel(Vantor::Window& w, MouseEvent& e);
  static void dispatchKeyDown(Vantor::Window& w, KeyEvent& e, std::uint32_t scancode);
  static void dispatchKeyUp(Vantor::Window& w, KeyEvent& e, std::uint32_t scancode);
  static void dispatchResize(Vantor::Window& w, SizeEvent& e);
  static void dispatchClose(Vantor::Window& w, CloseEvent& e);
  static void dispatchFocus(Vantor::Window& w, FocusEvent& e);
  static void dispatchRender(Vantor::Window& w);
  static void dispatchOverlayRender(Vantor::Window& w, PaintEvent& e);

  virtual Window* implCreateWindow(Vantor::Window* owner, std::uint32_t w, std::uint32_t h) = 0;
  virtual Window* implCreateWindow(Vantor::Window* owner, ShowMode sm)                      = 0;
  virtual void implDestroyWindow(Window* w)                                                 = 0;
  virtual void implExit()                                                                   = 0;
  virtual Rect implWindowClientRect(Window* w)                                              = 0;
  virtual bool implSetAsFullscreen(Window* w, bool fullScreen)                              = 0;
  virtual bool implIsFullscreen(Window* w)                                                  = 0;
  virtual void implSetCursorPosition(Window* w, int x, int y)                               = 0;
  virtual void implShowCursor(Window* w, CursorShape cursor)                                = 0;
  // Not pure, unlike the other impl functions: a backend that does not override it reports a scale
  // of 1.
  virtual float implUiScale(Window* w);
  virtual bool implIsRunning()                                 = 0;
  virtual int implExec(AppCallBack& cb)                        = 0;
  virtual void implProcessEvents(AppCallBack& cb)              = 0;
  virtual void implSetWindowTitle(Window* w, const char* utf8) = 0;

 private:
  // Split by matching rule: keys holds exact codes, while a, k0 and f1 hold the starts of runs of
  // 26, 10 and fkeysCount codes.
  struct Data {
    std::vector<TranslateKeyPair> keys;
    std::vector<TranslateKeyPair> a;
    std::vector<TranslateKeyPair> k0;
    std::vector<TranslateKeyPair> f1;
    std::uint16_t fkeysCount = 0;
  };
  // Not guarded by a lock, so setupKeyTranslate() must not run while another thread translates.
  static Data m;

  static bool isRunning();
  static int exec(AppCallBack& cb);
  static void processEvent(AppCallBack& cb);

  static EventDispatcher& dispatcher();

  friend class Vantor::Window;
  friend class Vantor::Application;
  friend class UiOverlay;
  friend struct SystemApiTestAccess;
};

}  // namespace Vantor
