#pragma once

#include <Vantor/math/margin.h>
#include <Vantor/math/rect.h>
#include <Vantor/ui/font.h>
#include <Vantor/ui/icon.h>
#include <Vantor/ui/textmodel.h>
#include <Vantor/ui/widgetstate.h>
#include <Vantor/utility/color.h>
#include <Vantor/utility/export.h>

#include <cstdint>

namespace Vantor {

class Painter;
class Widget;
class Panel;
class Dialog;
class UiOverlay;

// The drawing policy of the controls. Widgets and the application keep the style they use alive
// through its reference count; the last holder to let go deletes it.
class VANTOR_API Style {
 public:
  enum Element : std::int32_t {
    E_None               = 0,
    E_Background         = 1,
    E_MenuBackground     = 2,
    E_MenuItemBackground = 4,
    E_ArrowUp            = 8,
    E_ArrowDown          = 16,
    E_ArrowLeft          = 32,
    E_ArrowRight         = 64,
    E_CentralButton      = 128,
    E_All                = 65535,
  };

  // What a draw call needs of its widget beyond the state. It refers to the widget's own data and
  // must not outlive the widget.
  struct VANTOR_API Extra {
    explicit Extra(const Widget& owner);

    const Margin& margin;
    const Icon& icon;
    const Color& fontColor;
    const std::int32_t spacing;
    const TextModel::Cursor selectionStart;
    const TextModel::Cursor selectionEnd;
  };

  static const Margin emptyMargin;
  static const Icon emptyIcon;
  static const Font emptyFont;
  static const Color emptyColor;

  Style();
  Style(const Style&)            = delete;
  Style& operator=(const Style&) = delete;
  virtual ~Style();

  virtual void draw(Painter& p, Widget* w, Element e, const WidgetState& st, const Rect& r,
                    const Extra& extra) const;
  virtual void draw(Painter& p, Panel* w, Element e, const WidgetState& st, const Rect& r,
                    const Extra& extra) const;
  // Draws through the panel overload, so a style that restyles panels restyles dialogs too.
  virtual void draw(Painter& p, Dialog* w, Element e, const WidgetState& st, const Rect& r,
                    const Extra& extra) const;
  // What lies around an open dialog: r is the dialog in overlay coordinates.
  virtual void draw(Painter& p, Dialog* w, UiOverlay* ov, Element e, const WidgetState& st, const Rect& r,
                    const Extra& extra, const Rect& overlayRect) const;

 protected:
  // Raised and lowered as the style polishes and unpolishes widgets.
  std::uint32_t polished = 0;

 private:
  // Not atomic: styles belong to the thread that runs the event loop.
  mutable std::uint32_t refCnt = 0;

  void implAddRef() const { ++refCnt; }
  void implDecRef() const;

  friend class Application;
  friend class Widget;
  friend struct StyleTestAccess;
};

}  // namespace Vantor
