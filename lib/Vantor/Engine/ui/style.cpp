/*
 * Gathers what a draw call needs from a widget, and supplies the style's default sizes, metrics
 * and colours. The Extra constructors mostly bind references to the widget's data and fall back to
 * the shared empty values where a control has no icon or text colour. Text drawing later reads
 * these extras, and sizeHint uses the same ones to measure a button.
 */
#include "style.h"

#include <Vantor/2d/brush.h>
#include <Vantor/2d/painter.h>
#include <Vantor/ui/controls/abstracttextinput.h>
#include <Vantor/ui/controls/button.h>
#include <Vantor/ui/controls/label.h>
#include <Vantor/ui/sizepolicy.h>
#include <Vantor/ui/widget.h>

#include <algorithm>

namespace Vantor {
namespace {

// Start and end of "no selection": equal, on a line that does not exist.
constexpr TextModel::Cursor noSelection{std::size_t(-1), 0};

}  // namespace

// Extra keeps references to these, so they must be lasting objects rather than temporaries. The
// all-zero emptyColor also tells the text drawing to use the style's own text colour.
const Margin Style::emptyMargin;
const Icon Style::emptyIcon;
const Font Style::emptyFont;
const Color Style::emptyColor(0, 0, 0, 0);

Style::Extra::Extra(const Widget& owner)
    : margin(owner.margins()),
      icon(emptyIcon),
      fontColor(emptyColor),
      spacing(owner.spacing()),
      selectionStart(noSelection),
      selectionEnd(noSelection) {}

Style::Extra::Extra(const Button& owner)
    : margin(owner.margins()),
      icon(owner.icon()),
      fontColor(owner.textColor()),
      spacing(owner.spacing()),
      selectionStart(noSelection),
      selectionEnd(noSelection) {}

Style::Extra::Extra(const Label& owner)
    : margin(owner.margins()),
      icon(emptyIcon),
      fontColor(owner.textColor()),
      spacing(owner.spacing()),
      selectionStart(noSelection),
      selectionEnd(noSelection) {}

Style::Extra::Extra(const AbstractTextInput& owner)
    : margin(owner.margins()),
      icon(emptyIcon),
      fontColor(owner.textColor()),
      spacing(owner.spacing()),
      selectionStart(owner.selectionStart()),
      selectionEnd(owner.selectionEnd()) {}

Style::Extra::Extra(const Widget& owner, const TextModel::Cursor& selectionStart,
                    const TextModel::Cursor& selectionEnd)
    : margin(owner.margins()),
      icon(emptyIcon),
      fontColor(emptyColor),
      spacing(owner.spacing()),
      selectionStart(selectionStart),
      selectionEnd(selectionEnd) {}

Style::Style() = default;

Style::~Style() = default;

const Style& Style::builtIn() {
  static const Style def;
  return def;
}

// Lets go of one hold. At a count of 1 the object deletes itself, so the caller must not touch it
// afterwards. A count of 0 stays 0, as the unsigned value would otherwise wrap.
void Style::implDecRef() const {
  // The built-in style is a static object: handed to widgets like any other, it outlives them all.
  if (refCnt == 1 && this != &builtIn()) {
    delete this;
    return;
  }
  if (refCnt > 0) --refCnt;
}

Style::UIIntefaceIdiom Style::idiom() const {
  return UIIntefaceIdiom(UIIntefaceUnspecified);
}

Size Style::sizeHint(Widget*, Element, const TextModel*, const Extra&) const {
  return Size(0, 0);
}

Size Style::sizeHint(Panel*, Element, const TextModel*, const Extra&) const {
  return Size(0, 0);
}

// The icon may be as tall as the text plus the vertical margins, with its width practically
// unbounded. For text of 60 by 16, margins of 8, spacing 4 and a 32 by 32 sprite, the hint is 96
// by 32. Without an icon no spacing is added.
Size Style::sizeHint(Button*, Element, const TextModel* text, const Extra& extra) const {
  Size t          = text != nullptr ? text->sizeHint() : Size(0, 0);
  const Margin& m = extra.margin;
  const Sprite& ico =
      extra.icon.sprite(SizePolicy::maxWidgetSize().w, t.h + m.top + m.bottom, Icon::ST_Normal);
  if (ico.w() > 0) t.w += ico.w() + extra.spacing;
  return Size(t.w, std::max(t.h, ico.h()));
}

Size Style::sizeHint(Label*, Element, const TextModel* text, const Extra&) const {
  return text != nullptr ? text->sizeHint() : Size(0, 0);
}

// The result is a reference, so the defaults live in a static shared by the styles that do not
// override this.
const Style::UiMetrics& Style::metrics() const {
  static const UiMetrics m;
  return m;
}

const Style::UiColors& Style::colors() const {
  static const UiColors c;
  return c;
}

Style::Element Style::visibleElements() const {
  return E_All;
}

void Style::polish(Widget&) const {
  ++polished;
}

void Style::unpolish(Widget&) const {
  --polished;
}

const Sprite& Style::iconSprite(const Icon& icon, const WidgetState& st, const Rect& r) {
  const int side = std::min(r.w, r.h);
  return icon.sprite(side, side, st.disabled ? Icon::ST_Disabled : Icon::ST_Normal);
}

// The bar is two pixels wide and covers x - 1 and x. The painter keeps the cursor's brush
// afterwards.
void Style::drawCursor(Painter& p, const WidgetState& st, int x, int h, bool animState) const {
  if (!st.editable || !animState || !st.focus) return;
  p.setBrush(Brush(Color(0, 0, 1, 1), Painter::NoBlend));
  p.drawRect(x - 1, 0, 2, h);
}

}  // namespace Vantor
