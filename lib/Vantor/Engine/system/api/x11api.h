#pragma once

#include <Vantor/system/systemapi.h>
#include <Vantor/utility/export.h>

#include <cstdint>

namespace Vantor {

// The window-system backend over Xlib: native windows, the event loop's pump, and the translation of
// X events into the engine's input events.
class VANTOR_API X11Api final : public SystemApi {
 public:
  // For presentation surfaces: the X display connection (a Display*) and the X id of a window.
  // Both are valid from the first use of the window system; the display lives to process exit.
  static void* nativeDisplay();
  static unsigned long nativeWindow(SystemApi::Window* w);

 private:
  X11Api();
  ~X11Api() override;

  Window* implCreateWindow(Vantor::Window* owner, std::uint32_t w, std::uint32_t h) override;
  Window* implCreateWindow(Vantor::Window* owner, ShowMode sm) override;
  void implDestroyWindow(Window* w) override;
  void implExit() override;
  Rect implWindowClientRect(Window* w) override;
  bool implSetAsFullscreen(Window* w, bool fullScreen) override;
  bool implIsFullscreen(Window* w) override;
  void implSetCursorPosition(Window* w, int x, int y) override;
  void implShowCursor(Window* w, CursorShape cursor) override;
  float implUiScale(Window* w) override;
  bool implIsRunning() override;
  int implExec(AppCallBack& cb) override;
  void implProcessEvents(AppCallBack& cb) override;
  void implSetWindowTitle(Window* w, const char* utf8) override;

  Window* implCreateWindow(Vantor::Window* owner, std::uint32_t w, std::uint32_t h, ShowMode sm);
  void handleEvent(void* xevent);
  void handleKeyEvent(Window& w, void* xkeyEvent);

  friend class SystemApi;
};

}  // namespace Vantor
