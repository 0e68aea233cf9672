/*
 * Shows a content widget through a viewport and scrolls it by placing it at the negated values of
 * two bars. Layout requests from the content or from the widget itself end in recalcLayout, which
 * measures the children, lets decide and place settle the bars and the viewport, then lays the
 * children out. layoutBusy drops requests that arrive during a pass. Bar changes come back through
 * scrollH and scrollV.
 */
#include "scrollwidget.h"

#include <Vantor/ui/event.h>
#include <Vantor/ui/style.h>

#include <algorithm>

namespace Vantor {

ScrollWidget::ScrollWidget() : ScrollWidget(Vertical) {}

ScrollWidget::ScrollWidget(Orientation ori) {
  // The calls below may request a layout while cenLay is still null; the flag makes recalcLayout
  // return until the tree is complete.
  layoutBusy                        = true;
  const Style::UIIntefaceCategory c = style().idiom().category;
  if (c == Style::UIIntefacePC || c == Style::UIIntefacePhone) vert = hor = AlwaysOff;
  setSizePolicy(Preferred);
  sbH.onValueChanged.bind(this, static_cast<void (ScrollWidget::*)(int)>(&ScrollWidget::scrollH));
  sbV.onValueChanged.bind(this, static_cast<void (ScrollWidget::*)(int)>(&ScrollWidget::scrollV));
  helper.addWidget(&cen);
  addWidget(&helper);
  addWidget(&sbH);
  addWidget(&sbV);
  cenLay = new BoxLayout(this, ori);
  cen.setLayout(cenLay);
  helper.setLayout(new Layout());
  Widget::setLayout(new ProxyLayout(this));
  layoutBusy = false;
  // During construction the virtual contentAreaSize reached from here is ScrollWidget's own, not a
  // derived class's override.
  recalcLayout();
}

ScrollWidget::~ScrollWidget() {
  // The members are not the tree's to delete.
  layoutBusy = true;
  helper.takeWidget(&cen);
  takeWidget(&sbV);
  takeWidget(&sbH);
  takeWidget(&helper);
}

void ScrollWidget::setLayout(Orientation ori) {
  cenLay = new BoxLayout(this, ori);
  cen.setLayout(cenLay);
  recalcLayout();
}

void ScrollWidget::hideScrollBars() {
  setScrollBarsVisible(false, false);
}

// Holds until the next layout pass, in which decide sets both bars again from the view modes.
void ScrollWidget::setScrollBarsVisible(bool h, bool v) {
  sbH.setVisible(h);
  sbV.setVisible(v);
}

void ScrollWidget::setVscrollViewMode(ScrollViewMode m) {
  vert = m;
  recalcLayout();
}

void ScrollWidget::setHscrollViewMode(ScrollViewMode m) {
  hor = m;
  recalcLayout();
}

void ScrollWidget::scrollAfterEndH(bool e) {
  scAfterEndH = e;
  recalcLayout();
}

void ScrollWidget::scrollBeforeBeginH(bool e) {
  scBeforeBeginH = e;
  recalcLayout();
}

void ScrollWidget::scrollAfterEndV(bool e) {
  scAfterEndV = e;
  recalcLayout();
}

void ScrollWidget::scrollBeforeBeginV(bool e) {
  scBeforeBeginV = e;
  recalcLayout();
}

void ScrollWidget::scrollH(int v) {
  sbH.setValue(v);
  // The position is read back from the bar, which keeps its value within its range, so content and
  // bar agree even when v lies outside.
  cen.setPosition(-sbH.value(), cen.y());
}

void ScrollWidget::scrollV(int v) {
  sbV.setValue(v);
  cen.setPosition(cen.x(), -sbV.value());
}

int ScrollWidget::scrollH() const {
  return -cen.x();
}

int ScrollWidget::scrollV() const {
  return -cen.y();
}

void ScrollWidget::mouseWheelEvent(MouseEvent& e) {
  if (!isEnabled()) return;
  const bool inside = e.x >= 0 && e.x < w() && e.y >= 0 && e.y < h();
  if (!inside || !sbV.isVisible()) {
    e.ignore();
    return;
  }
  // A positive delta moves towards the minimum. The sum is made in 64 bits and limited before
  // narrowing: value 10 with step 20 and minimum 0 gives 0, not -10.
  if (e.delta > 0)
    scrollV(int(std::max<std::int64_t>(std::int64_t(sbV.value()) - sbV.largeStep(), sbV.minValue())));
  else if (e.delta < 0)
    scrollV(int(std::min<std::int64_t>(std::int64_t(sbV.value()) + sbV.largeStep(), sbV.maxValue())));
}

void ScrollWidget::mouseMoveEvent(MouseEvent& e) {
  e.ignore();
}

// Adds up the visible children along the layout and takes the largest across it, each at no less
// than its minimum size. Three children 20 high with spacing 5 and vertical margins 4 + 4 give 60
// + 10 + 8 = 78.
Size ScrollWidget::measure(bool fill) const {
  const bool vertical = cenLay->orientation() == Vertical;
  Size s(0, 0);
  int visible = 0;
  for (std::size_t i = 0; i < cen.widgetsCount(); ++i) {
    const Widget& c = cen.widget(i);
    if (!c.isVisible()) continue;
    ++visible;
    const Size h = c.sizeHint(), m = c.minSize();
    const Size one(std::max(h.w, m.w), std::max(h.h, m.h));
    if (vertical) {
      s.h += one.h;
      s.w = std::max(s.w, one.w);
    } else {
      s.w += one.w;
      s.h = std::max(s.h, one.h);
    }
  }
  if (visible > 1) (vertical ? s.h : s.w) += (visible - 1) * cen.spacing();
  if (fill) {
    if (vertical)
      s.w = std::max(s.w, w());
    else
      s.h = std::max(s.h, h());
  }
  const Margin& m = cen.margins();
  if (vertical)
    s.h += m.top + m.bottom;
  else
    s.w += m.left + m.right;
  return s;
}

Size ScrollWidget::contentAreaSize() {
  return measure(true);
}

void ScrollWidget::recalcLayout() {
  if (layoutBusy) return;
  layoutBusy = true;
  // The first run tests against the full area, later ones against the viewport the previous run
  // left. At 100 x 100 with a bar of 10 and no spacing or margins, content of 95 x 150 first needs
  // only the vertical bar; that leaves 90 of width, so the second run adds the horizontal one.
  helper.setGeometry(0, 0, w(), h());
  cen.setSizeHint(contentAreaSize());
  for (int run = 0; run < 3; ++run)
    if (decide(run == 2)) break;
  // Comes after the runs because the children need the content's settled size.
  LinearLayout::applyLayout(cen, cenLay->orientation());
  layoutBusy = false;
}

void ScrollWidget::place(bool showH, bool showV, const Rect& p) {
  const int s  = spacing();
  const int bw = sbV.sizeHint().w;
  const int bh = sbH.sizeHint().h;
  if (showV) sbV.setGeometry(p.x + p.w - bw, p.y, bw, p.h - (showH ? bh : 0));
  if (showH) sbH.setGeometry(p.x, p.y + p.h - bh, p.w - (showV ? bw : 0), bh);
  // The spacing is added only beside a bar that has thickness: a bar of 10 with spacing 4 takes 14
  // from the viewport.
  const int dx = !showV ? 0 : (bw > 0 ? bw + s : bw);
  const int dy = !showH ? 0 : (bh > 0 ? bh + s : bh);
  helper.setGeometry(p.x, p.y, std::max(p.w - dx, 0), std::max(p.h - dy, 0));
  const Size hint = cen.sizeHint();
  // Starts from the size hint, not the current size, so repeated runs don't subtract the bars
  // twice.
  cen.resize(std::max(hint.w - dx, 0), std::max(hint.h - dy, 0));
}

bool ScrollWidget::decide(bool last) {
  const Size c     = measure(false);
  // Overflow is kept apart from visibility: with AlwaysOff the content can still overflow and keep
  // its scroll position, while content that fits goes back to 0.
  const bool hO    = hor == AlwaysOn || helper.w() < c.w;
  const bool vO    = vert == AlwaysOn || helper.h() < c.h;
  const bool showH = hO && hor != AlwaysOff;
  const bool showV = vO && vert != AlwaysOff;

  const Margin& m = margins();
  place(showH, showV, Rect(m.left, m.top, w() - m.left - m.right, h() - m.top - m.bottom));
  const int vw = helper.w(), vh = helper.h();
  if (!last) {
    const bool nhO = hor == AlwaysOn || vw < c.w;
    const bool nvO = vert == AlwaysOn || vh < c.h;
    // Placing the bars changed the need for one, so another run must start from the new viewport.
    // The last run skips this test, so ranges are set in every pass.
    if (hor == AsNeed && nhO != showH) return false;
    if (vert == AsNeed && nvO != showV) return false;
  }

  if (!hO) {
    sbH.setValue(0);
    cen.setPosition(0, cen.y());
  }
  if (!vO) {
    sbV.setValue(0);
    cen.setPosition(cen.x(), 0);
  }
  sbH.setVisible(showH);
  sbV.setVisible(showV);

  // The first and last visible item, for scrolling before the start or past the end.
  const Widget* first    = nullptr;
  const Widget* lastItem = nullptr;
  for (std::size_t i = 0; i < cen.widgetsCount(); ++i) {
    const Widget& w = cen.widget(i);
    if (!w.isVisible()) continue;
    if (first == nullptr) first = &w;
    lastItem = &w;
  }
  const bool vertical = cenLay->orientation() == Vertical;
  auto along          = [vertical](const Widget& w) {
    return vertical ? std::max(w.sizeHint().h, w.minSize().h) : std::max(w.sizeHint().w, w.minSize().w);
  };
  const int content = vertical ? c.h : c.w;
  const int view    = vertical ? vh : vw;
  const bool before = vertical ? scBeforeBeginV : scBeforeBeginH;
  const bool after  = vertical ? scAfterEndV : scAfterEndH;
  int max           = std::max(content - view, 0);
  int min           = 0;
  // With a view of 100, content of 150 and end items of 30, min becomes -70, which puts the first
  // item at the view's far end, and max grows from 50 to 120, which puts the last item at its
  // start. An item longer than the view adds nothing.
  if (before && first != nullptr) min = -std::max(view - along(*first), 0);
  if (after && lastItem != nullptr) max += std::max(view - along(*lastItem), 0);
  if (vertical) {
    sbV.setRange(min, max);
    sbH.setRange(0, cen.w());
  } else {
    sbH.setRange(min, max);
    sbV.setRange(0, cen.h());
  }

  auto thumb = [](ScrollBar& bar, int viewLen) {
    if (bar.range() <= 0) return;
    // The thumb takes the visible share of the track: track 200, view 100 and range 300 give 200 *
    // 100 / 400 = 50.
    const double len = double(bar.centralAreaSize()) * viewLen / (double(viewLen) + double(bar.range()));
    bar.setCentralButtonSize(int(len));
  };
  thumb(sbH, vw);
  thumb(sbV, vh);
  return true;
}

void ScrollWidget::BoxLayout::applyLayout() {
  sc->recalcLayout();
}

void ScrollWidget::ProxyLayout::applyLayout() {
  sc->recalcLayout();
}

}  // namespace Vantor
