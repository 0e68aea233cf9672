/*
 * Creates a native window and makes a widget stand for it: both constructors obtain the handle and
 * share one setup step, later calls forward to SystemApi with that handle, and the destructor
 * gives it back.
 */
#include "window.h"

#include <Vantor/2d/vectorimage.h>
#include <Vantor/exceptions/errors.h>
#include <Vantor/ui/event.h>

#include <system_error>

namespace Vantor {

Window::Window() : id(SystemApi::createWindow(this, 800, 600)) {
  implInit();
}

Window::Window(ShowMode sm) : id(SystemApi::createWindow(this, sm)) {
  implInit();
}

Window::~Window() {
  SystemApi::destroyWindow(id);
}

void Window::implInit() {
  // Throwing here leaves the constructor, so ~Window does not run and destroyWindow is not called
  // with the null handle.
  if (id == nullptr) throw std::system_error(SystemErrc::UnableToCreateWindow);
  setGeometry(SystemApi::windowClientRect(id));
  setFocus(true);
  update();
}

void Window::setWindowTitle(const char* utf8) {
  SystemApi::setWindowTitle(id, utf8);
}

void Window::render() {}

void Window::dispatchPaintEvent(VectorImage& surface, TextureAtlas& ta) {
  surface.clear();
  // Cleared before painting, so a flag set by a paint handler is not wiped by this call.
  astate.needToUpdate = false;
  PaintEvent e(surface, ta, w(), h());
  Widget::dispatchPaintEvent(e);
  SystemApi::dispatchOverlayRender(*this, e);
}

void Window::closeEvent(CloseEvent& e) {
  e.ignore();
}

void Window::setCursorPosition(int x, int y) {
  SystemApi::setCursorPosition(id, x, y);
}

void Window::setCursorPosition(const Point& p) {
  setCursorPosition(p.x, p.y);
}

void Window::implShowCursor(CursorShape cs) {
  SystemApi::showCursor(id, cs);
}

}  // namespace Vantor
