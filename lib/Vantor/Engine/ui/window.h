#pragma once

#include <Vantor/system/systemapi.h>
#include <Vantor/ui/widget.h>
#include <Vantor/utility/export.h>

namespace Vantor {

class VectorImage;
class TextureAtlas;

// A widget bound to one native window. The event loop calls render() once per idle pass while the
// window is not minimised; a window that wants to stay open when the user closes it accepts its
// close event.
class VANTOR_API Window : public Widget {
 public:
  using ShowMode = SystemApi::ShowMode;

  Window();
  explicit Window(ShowMode sm);
  ~Window() override;

  void setWindowTitle(const char* utf8);

 protected:
  virtual void render();
  void closeEvent(CloseEvent& e) override;

  using Widget::dispatchPaintEvent;
  // Clears the surface and paints the window's tree, then the overlays bound to it, above it.
  void dispatchPaintEvent(VectorImage& surface, TextureAtlas& ta);

  SystemApi::Window* hwnd() const { return id; }

  void setCursorPosition(int x, int y);
  void setCursorPosition(const Point& p);

 private:
  SystemApi::Window* id = nullptr;

  void implInit();
  void implShowCursor(CursorShape cs);

  friend class Widget;
  friend class UiOverlay;
  friend class EventDispatcher;
  friend class SystemApi;
};

}  // namespace Vantor
