/*
 * Places a widget's visible children in a row or column. The layout keeps no child list of its
 * own: it works on the owner's, so taking a widget out edits that list and lays out the rest
 * again. The linear placement runs twice over the children, first summing size hints by policy,
 * then handing out the space and setting geometries.
 */
#include "layout.h"

#include <Vantor/ui/widget.h>

#include <algorithm>

namespace Vantor {

Layout::Layout() = default;

Layout::~Layout() = default;

void Layout::bind(Widget* owner) {
  w = owner;
  applyLayout();
}

std::size_t Layout::count() const {
  return w == nullptr ? 0 : w->wx.size();
}

Widget* Layout::at(std::size_t i) {
  return w->wx[i];
}

std::size_t Layout::find(Widget* child) const {
  if (w != nullptr)
    for (std::size_t i = 0; i < w->wx.size(); ++i)
      if (w->wx[i] == child) return i;
  return std::size_t(-1);
}

Widget* Layout::takeWidget(std::size_t i) {
  // Also catches the all-ones index that find() gives for a widget that is not a child, and an
  // unbound layout, whose count is 0.
  if (i >= count()) return nullptr;
  Widget* child = w->wx[i];
  w->wx.erase(w->wx.begin() + std::ptrdiff_t(i));
  // The child is unlinked on both sides before the new layout runs; it is not deleted here but
  // handed to the caller.
  child->ow = nullptr;
  applyLayout();
  return child;
}

Widget* Layout::takeWidget(Widget* child) {
  return takeWidget(find(child));
}

void Layout::applyLayout() {}

LinearLayout::LinearLayout(Orientation ori) : ori(ori) {}

void LinearLayout::applyLayout() {
  // Needs a bound owner, as it is dereferenced.
  applyLayout(*owner(), ori);
}

void LinearLayout::applyLayout(Widget& w, Orientation ori) {
  if (ori == Horizontal)
    implApplyLayout<false>(w);
  else
    implApplyLayout<true>(w);
}

namespace {

// One axis of the geometry, so a single placement serves both orientations.
template <bool vertical>
struct Axis {
  static int main(const Size& s) { return vertical ? s.h : s.w; }
  static int cross(const Size& s) { return vertical ? s.w : s.h; }
  static SizePolicyType mainKind(const SizePolicy& p) { return vertical ? p.typeV : p.typeH; }
  static SizePolicyType crossKind(const SizePolicy& p) { return vertical ? p.typeH : p.typeV; }
};

// The lower bound wins when lo exceeds hi.
int clampHint(int hint, int lo, int hi) {
  return hint < lo ? lo : std::min(hint, hi);
}

}  // namespace

template <bool vertical>
void LinearLayout::implApplyLayout(Widget& w) {
  using A = Axis<vertical>;
  if (w.wx.empty()) return;

  int visible = 0, fixedSum = 0, expSum = 0, expCount = 0, prefSum = 0, prefCount = 0;
  for (Widget* c : w.wx) {
    if (!c->isVisible()) continue;
    ++visible;
    const SizePolicy& sp = c->sizePolicy();
    const int hint       = A::main(c->sizeHint());
    switch (A::mainKind(sp)) {
      case Fixed:
        fixedSum += std::max(std::min(hint, A::main(sp.maxSize)), A::main(sp.minSize));
        break;
      case Expanding:
        expSum += hint;
        ++expCount;
        break;
      case Preferred:
        prefSum += hint;
        ++prefCount;
        break;
    }
  }

  const Margin& m  = w.margins();
  const Rect cr    = w.clientRect();
  const int mainSz = vertical ? w.h() - m.top - m.bottom : w.w() - m.left - m.right;
  int free         = mainSz - (fixedSum + prefSum + expSum);
  if (visible > 0) free -= (visible - 1) * w.spacing();
  // Children that need more than the space get no gaps and run past the end.
  free = std::max(free, 0);

  // Only one kind stretches: Expanding children if there are some, else Preferred ones. Their
  // hints and the free space form one pool, which leaves nothing for gaps.
  SizePolicyType stretch = Expanding;
  int pool = 0, poolCount = 0;
  if (expCount > 0) {
    pool      = free + expSum;
    poolCount = expCount;
    free      = 0;
  } else {
    stretch = Preferred;
    if (prefCount > 0) {
      pool      = free + prefSum;
      poolCount = prefCount;
      free      = 0;
    }
  }

  const int clientCross = vertical ? cr.w : cr.h;
  int pos               = vertical ? cr.y : cr.x;
  int i                 = 0;
  // A handler run by setGeometry may change the list: it is re-read at every step.
  for (std::size_t n = 0; n < w.wx.size(); ++n) {
    Widget* c = w.wx[n];
    if (!c->isVisible()) continue;
    // Without a pool, the free space is spread before, between and after the children: 30 left
    // over with two children gives gaps of 10 and 10, and 10 stays at the end.
    const int gap = free / (visible + 1 - i);
    pos += gap;
    free -= gap;

    const SizePolicy& sp = c->sizePolicy();
    const Size hint      = c->sizeHint();
    int size;
    if (A::mainKind(sp) == stretch && poolCount > 0) {
      // Dividing what remains by the children still to come loses no pixel to rounding: 100 over
      // three gives 33, 33 and 34. A child held at its minimum of 50 leaves 25 each for the other
      // two; children already placed are not revisited.
      const int share = pool / poolCount;
      size = share < A::main(sp.minSize) ? A::main(sp.minSize) : std::min(share, A::main(sp.maxSize));
      pool -= size;
      --poolCount;
    } else {
      size = clampHint(A::main(hint), A::main(sp.minSize), A::main(sp.maxSize));
    }

    const int c0 = clampHint(A::cross(hint), A::cross(sp.minSize), A::cross(sp.maxSize));
    int crossSz = clientCross, offset = 0;
    // Only Fixed children keep their own cross size, centred: 40 in a client of 100 starts at
    // offset 30. Others fill the whole cross side, whatever their limits.
    if (A::crossKind(sp) == Fixed) {
      crossSz = std::min(c0, clientCross);
      offset  = (clientCross - crossSz) / 2;
    }

    if (vertical)
      c->setGeometry(cr.x + offset, pos, crossSz, size);
    else
      c->setGeometry(pos, cr.y + offset, size, crossSz);
    pos += size + w.spacing();
    ++i;
  }
}

}  // namespace Vantor
