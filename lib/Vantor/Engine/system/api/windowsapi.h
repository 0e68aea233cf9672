#pragma once

#include <Vantor/system/systemapi.h>
#include <Vantor/utility/export.h>

#include <cstdint>

namespace Vantor {

// The window-system backend over Win32: the window class, native windows, the message pump that is
// the event loop, and the translation of window messages into the engine's input events. A
// SystemApi::Window* of this backend is the window's HWND itself.
class VANTOR_API WindowsApi final : public SystemApi {
 public:
  // For presentation surfaces, without <windows.h> in the caller: the module instance of the running
  // program (an HINSTANCE) and the handle of a window (an HWND).
  static void* nativeInstance();
  static void* nativeWindow(SystemApi::Window* w);

 private:
  WindowsApi();
  ~WindowsApi() override;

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
  // The window procedure of the class (hwnd is an HWND); handles the windows that carry an owner.
  static std::int64_t windowProc(void* hwnd, std::uint32_t msg, std::uint64_t wParam, std::int64_t lParam);
  static void handleKeyEvent(Vantor::Window* owner, std::uint32_t msg, std::uint64_t wParam,
                             std::int64_t lParam);
  // Makes the system cursor of the shape current.
  static void setCursorShape(CursorShape cursor);

  friend class SystemApi;
};

}  // namespace Vantor
