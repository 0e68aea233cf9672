#pragma once

#include <Vantor/math/margin.h>
#include <Vantor/math/rect.h>
#include <Vantor/math/size.h>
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
class Button;
class CheckBox;
class Label;
class ComboBox;
class AbstractTextInput;
class ScrollBar;

// The drawing policy of the controls: a control never paints its own chrome, it asks the style in
// effect to draw its background and its text, and takes its sizes from it. Derive and override to
// restyle. Widgets and the application keep the style they use alive through its reference count;
// the last holder to let go deletes it (the application's built-in style is never deleted).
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

  enum TextElement : std::int32_t {
    TE_ButtonTitle     = 0,
    TE_CheckboxTitle   = 1,
    TE_LabelTitle      = 2,
    TE_TextEditContent = 3,
    TE_LineEditContent = 4,
    TE_MenuText1       = 5,
    TE_MenuText2       = 6,
    TE_Last            = 7,
  };

  enum UIIntefaceCategory : std::int32_t {
    UIIntefaceUnspecified = 0,
    UIIntefacePC          = 1,
    UIIntefacePhone       = 2,
    UIIntefacePad         = 3,
  };

  struct UIIntefaceIdiom {
    UIIntefaceIdiom(UIIntefaceCategory c)  // NOLINT: a category is an idiom
        : category(c), touch(c == UIIntefacePhone || c == UIIntefacePad) {}
    UIIntefaceCategory category;
    bool touch;
  };

  struct UiMetrics {
    UiMetrics()                   = default;
    std::int32_t buttonSize       = 27;
    std::int32_t scrollbarSize    = 27;
    std::int32_t scrollButtonSize = 40;
    std::int32_t smallTextSize    = 8;
    std::int32_t normalTextSize   = 16;
    std::int32_t largeTextSize    = 24;
    std::int32_t margin           = 8;
  };

  struct UiColors {
    UiColors() = default;
    Color text = Color(1, 1, 1, 1);
  };

  // What a draw call needs of its widget beyond the state. It refers to the widget's own data and
  // must not outlive the widget.
  struct VANTOR_API Extra {
    explicit Extra(const Widget& owner);
    explicit Extra(const Button& owner);
    explicit Extra(const Label& owner);
    // Margins, text colour, spacing and selection of the input.
    explicit Extra(const AbstractTextInput& owner);
    // A widget's extras with a selection, as text inputs draw their content.
    Extra(const Widget& owner, const TextModel::Cursor& selectionStart,
          const TextModel::Cursor& selectionEnd);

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
  // Milliseconds of one phase of the blinking text cursor.
  enum : std::uint32_t { cursorFlashTime = 500 };

  Style();
  Style(const Style&)            = delete;
  Style& operator=(const Style&) = delete;
  virtual ~Style();

  virtual UIIntefaceIdiom idiom() const;

  virtual void draw(Painter& p, Widget* w, Element e, const WidgetState& st, const Rect& r,
                    const Extra& extra) const;
  virtual void draw(Painter& p, Panel* w, Element e, const WidgetState& st, const Rect& r,
                    const Extra& extra) const;
  // Draws through the panel overload, so a style that restyles panels restyles dialogs too.
  virtual void draw(Painter& p, Dialog* w, Element e, const WidgetState& st, const Rect& r,
                    const Extra& extra) const;
  virtual void draw(Painter& p, Button* w, Element e, const WidgetState& st, const Rect& r,
                    const Extra& extra) const;
  virtual void draw(Painter& p, CheckBox* w, Element e, const WidgetState& st, const Rect& r,
                    const Extra& extra) const;
  virtual void draw(Painter& p, Label* w, Element e, const WidgetState& st, const Rect& r,
                    const Extra& extra) const;
  virtual void draw(Painter& p, ComboBox* w, Element e, const WidgetState& st, const Rect& r,
                    const Extra& extra) const;
  // What lies around an open dialog: r is the dialog in overlay coordinates.
  virtual void draw(Painter& p, Dialog* w, UiOverlay* ov, Element e, const WidgetState& st, const Rect& r,
                    const Extra& extra, const Rect& overlayRect) const;
  virtual void draw(Painter& p, AbstractTextInput* w, Element e, const WidgetState& st, const Rect& r,
                    const Extra& extra) const;
  // Arrows and thumbs are drawn as buttons.
  virtual void draw(Painter& p, ScrollBar* w, Element e, const WidgetState& st, const Rect& r,
                    const Extra& extra) const;
  // A control's text with its icon, cursor and selection.
  virtual void draw(Painter& p, const TextModel& text, TextElement e, const WidgetState& st, const Rect& r,
                    const Extra& extra) const;

  virtual Size sizeHint(Widget* w, Element e, const TextModel* text, const Extra& extra) const;
  virtual Size sizeHint(Panel* w, Element e, const TextModel* text, const Extra& extra) const;
  // Text and icon, without the margins (the button adds them).
  virtual Size sizeHint(Button* w, Element e, const TextModel* text, const Extra& extra) const;
  virtual Size sizeHint(Label* w, Element e, const TextModel* text, const Extra& extra) const;

  virtual const UiMetrics& metrics() const;
  virtual const UiColors& colors() const;
  virtual Element visibleElements() const;

  // The bar of an editable, focused input while the blink is on.
  void drawCursor(Painter& p, const WidgetState& st, int x, int h, bool animState) const;

 protected:
  // Hooks for derived styles; the library calls neither.
  virtual void polish(Widget& w) const;
  virtual void unpolish(Widget& w) const;

  // The icon's sprite for a square of side min(r.w, r.h), disabled when the state is.
  static const Sprite& iconSprite(const Icon& icon, const WidgetState& st, const Rect& r);

  // Raised and lowered by polish and unpolish.
  mutable std::uint32_t polished = 0;

 private:
  // Not atomic: styles belong to the thread that runs the event loop.
  mutable std::uint32_t refCnt = 0;

  void implAddRef() const { ++refCnt; }
  void implDecRef() const;

  // The application's style when none is set: made on first use, never deleted by its count.
  static const Style& builtIn();

  friend class Application;
  friend class Widget;
  friend struct StyleTestAccess;
};

}  // namespace Vantor
