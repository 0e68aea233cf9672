/*
 * Ties an overlay to one window: binding takes over the window's rectangle, binding to the same
 * window again refreshes it, and repaint and cursor requests go on to that window.
 */
#include "uioverlay.h"

#include <Vantor/ui/window.h>

namespace Vantor {

UiOverlay::UiOverlay() = default;

UiOverlay::~UiOverlay() {
  if (owner != nullptr) owner->update();
  SystemApi::takeOverlay(this);
}

void UiOverlay::updateWindow() {
  if (owner != nullptr) owner->update();
}

bool UiOverlay::bind(Widget& w) {
  auto* wnd = dynamic_cast<Window*>(&w);
  return wnd != nullptr && bind(*wnd);
}

bool UiOverlay::bind(Window& w) {
  if (owner == &w) {
    setGeometry(w.rect());
    return true;
  }
  if (owner != nullptr) return false;
  owner = &w;
  w.update();
  setGeometry(w.rect());
  // setGeometry lays out only when the size changed; this covers an overlay that already had the
  // window's size.
  applyLayout();
  return true;
}

void UiOverlay::dispatchDestroyWindow(SystemApi::Window* native) {
  if (owner != nullptr && owner->hwnd() == native) owner = nullptr;
}

void UiOverlay::implShowCursor(CursorShape cs) {
  if (owner != nullptr) owner->implShowCursor(cs);
}

}  // namespace Vantor
