#include "style.h"

#include <Vantor/ui/dialog.h>
#include <Vantor/ui/panel.h>
#include <Vantor/ui/widget.h>

namespace Vantor {
namespace {

// Start and end of "no selection": equal, on a line that does not exist.
constexpr TextModel::Cursor noSelection{std::size_t(-1), 0};

}  // namespace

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

Style::Style() = default;

Style::~Style() = default;

void Style::implDecRef() const {
  if (refCnt == 1) {
    delete this;
    return;
  }
  --refCnt;
}

void Style::draw(Painter&, Widget*, Element, const WidgetState&, const Rect&, const Extra&) const {}

// The panel's surface and frame, and the dimming around a dialog, need the painter's brushes and
// lines; until the painter draws shapes these two looks are empty.
void Style::draw(Painter&, Panel*, Element, const WidgetState&, const Rect&, const Extra&) const {}

void Style::draw(Painter& p, Dialog* w, Element e, const WidgetState& st, const Rect& r,
                 const Extra& extra) const {
  draw(p, static_cast<Panel*>(w), e, st, r, extra);
}

void Style::draw(Painter&, Dialog*, UiOverlay*, Element, const WidgetState&, const Rect&, const Extra&,
                 const Rect&) const {}

}  // namespace Vantor
