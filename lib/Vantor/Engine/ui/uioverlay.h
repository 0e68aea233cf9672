#pragma once

#include <Vantor/system/systemapi.h>
#include <Vantor/ui/widget.h>
#include <Vantor/utility/export.h>

namespace Vantor {

class Window;

// A widget layer over a window (popups, dialogs, menus): it gets events before the window's tree and
// is painted above it. It binds to the first window that delivers an event or a paint to it and then
// covers that window's whole area. Whoever opens it registers it with SystemApi::addOverlay.
class VANTOR_API UiOverlay : public Widget {
 public:
  UiOverlay();
  ~UiOverlay() override;

  // Marks the bound window for repaint; nothing while unbound.
  void updateWindow();

 private:
  Window* owner = nullptr;

  bool bind(Widget& w);
  bool bind(Window& w);
  void dispatchDestroyWindow(SystemApi::Window* native);
  void implShowCursor(CursorShape cs);

  friend class Widget;
  friend class EventDispatcher;
  friend struct UiOverlayTestAccess;
};

}  // namespace Vantor
