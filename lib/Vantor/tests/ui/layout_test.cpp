/*
 * Checks size policies, the linear layout and the ownership of children in a layout. One table of
 * rows drives both orientations: it is written for a horizontal row, and the helper swaps the axes
 * on the way in and back on the way out. The remaining tests cover margins, looking up and taking
 * children, and the moments at which a layout is applied again.
 */
#include <Vantor/ui/layout.h>
#include <Vantor/ui/sizepolicy.h>
#include <Vantor/ui/widget.h>

#include <gtest/gtest.h>

#include <vector>

#include "widgetaccess.h"

using namespace Vantor;
using A = Vantor::WidgetTestAccess;

namespace {

// One child as the table describes it, in terms of a horizontal row: kind is the policy along the
// row and cross the one across it. For a vertical layout, place() swaps the width and height of
// hint, min and max.
struct Child {
  SizePolicyType kind;
  Size hint;
  Size min{0, 0};
  Size max             = SizePolicy::maxWidgetSize();
  SizePolicyType cross = Preferred;
  bool hidden          = false;
};

// Lays out children in a widget of the given size (no margins) and returns their rectangles.
std::vector<Rect> place(Orientation o, Size owner, int spacing, const std::vector<Child>& kids) {
  Widget w;
  w.resize(owner);
  w.setSpacing(spacing);
  std::vector<Widget*> made;
  for (const Child& k : kids) {
    auto& c = w.addWidget(new Widget);
    SizePolicy p;
    p.minSize = o == Horizontal ? k.min : Size(k.min.h, k.min.w);
    p.maxSize = o == Horizontal ? k.max : Size(k.max.h, k.max.w);
    p.typeH   = o == Horizontal ? k.kind : k.cross;
    p.typeV   = o == Horizontal ? k.cross : k.kind;
    c.setSizePolicy(p);
    A::setSizeHint(c, o == Horizontal ? k.hint : Size(k.hint.h, k.hint.w));
    if (k.hidden) c.setVisible(false);
    made.push_back(&c);
  }
  // The layout is set last, when all children have their policies, hints and visibility, so the
  // rectangles come from the finished setup.
  w.setLayout(o);
  std::vector<Rect> r;
  // Swapping x with y and w with h turns a column back into a row, so one list of expected
  // rectangles serves both orientations.
  for (Widget* c : made) r.push_back(o == Horizontal ? c->rect() : Rect(c->y(), c->x(), c->h(), c->w()));
  return r;
}

TEST(SizePolicy, StartsOpenAndComparesAllFourFields) {
  SizePolicy p;
  EXPECT_EQ(p.minSize, Size(0, 0));
  EXPECT_EQ(p.maxSize, Size(65536, 65536));
  EXPECT_EQ(SizePolicy::maxWidgetSize(), Size(65536, 65536));
  EXPECT_EQ(p.typeH, Preferred);
  EXPECT_EQ(p.typeV, Preferred);
  const SizePolicy base;
  // Each round changes a single field, so a comparison that left out that field would fail in its
  // own round.
  for (int field = 0; field < 4; ++field) {
    SizePolicy q;
    if (field == 0) q.minSize.w = 1;
    if (field == 1) q.maxSize.h = 1;
    if (field == 2) q.typeH = Fixed;
    if (field == 3) q.typeV = Expanding;
    EXPECT_FALSE(q == base) << field;
    EXPECT_TRUE(q != base) << field;
  }
  EXPECT_TRUE(p == base);
}

TEST(LinearLayout, PlacesRowsAsTheTableSays) {
  struct Case {
    const char* what;
    int spacing;
    std::vector<Child> kids;
    std::vector<Rect> rects;  // in a horizontal row of 100 x 50
  };
  // Two preferred children share 100 - 2 = 98 as 49 each, the second starting at 49 + 2 = 51. An
  // expanding one takes what the preferred hint leaves, 98 - 20 = 78. Three fixed ones leave 70
  // for four gaps, which come out as 17, 17, 18 and 18. Hints of 80 and 40 still give 60 each and
  // run past the owner's 100. A minimum of 70 leaves 30 for the other two, 15 each. Across the
  // row, a fixed 20 in 50 is centred at 15, and a fixed 80 is cut to 50.
  const Case cases[] = {
      {"two preferred", 2, {{Preferred, {10, 5}}, {Preferred, {20, 5}}}, {{0, 0, 49, 50}, {51, 0, 49, 50}}},
      {"expanding beats preferred",
       2,
       {{Expanding, {10, 5}}, {Preferred, {20, 5}}},
       {{0, 0, 78, 50}, {80, 0, 20, 50}}},
      {"fixed ones are spread with gaps",
       0,
       {{Fixed, {10, 5}}, {Fixed, {10, 5}}, {Fixed, {10, 5}}},
       {{17, 0, 10, 50}, {44, 0, 10, 50}, {72, 0, 10, 50}}},
      {"no negative free space",
       0,
       {{Preferred, {80, 5}}, {Preferred, {40, 5}}},
       {{0, 0, 60, 50}, {60, 0, 60, 50}}},
      {"a stretching child below its minimum",
       0,
       {{Preferred, {10, 5}, {70, 0}}, {Preferred, {10, 5}}, {Preferred, {10, 5}}},
       {{0, 0, 70, 50}, {70, 0, 15, 50}, {85, 0, 15, 50}}},
      {"a stretching child held by its maximum",
       0,
       {{Preferred, {10, 5}, {0, 0}, {30, 100}}, {Preferred, {10, 5}}},
       {{0, 0, 30, 50}, {30, 0, 70, 50}}},
      {"fixed cross kinds are centred or cut",
       0,
       {{Fixed, {10, 20}, {0, 0}, {65536, 65536}, Fixed}, {Fixed, {10, 80}, {0, 0}, {65536, 65536}, Fixed}},
       {{26, 15, 10, 20}, {63, 0, 10, 50}}},
      {"fixed sizes are clamped",
       0,
       {{Fixed, {5, 5}, {8, 0}}, {Fixed, {50, 5}, {0, 0}, {20, 100}}},
       {{24, 0, 8, 50}, {56, 0, 20, 50}}},
      {"hidden children are neither counted nor moved",
       2,
       {{Preferred, {10, 5}},
        {Preferred, {10, 5}, {0, 0}, {65536, 65536}, Preferred, true},
        {Preferred, {20, 5}}},
       {{0, 0, 49, 50}, {0, 0, 0, 0}, {51, 0, 49, 50}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(place(Horizontal, Size(100, 50), c.spacing, c.kids), c.rects) << c.what;
    // The vertical layout is the same with the axes exchanged.
    EXPECT_EQ(place(Vertical, Size(50, 100), c.spacing, c.kids), c.rects) << c.what << " (vertical)";
  }
}

TEST(LinearLayout, MarginsBoundTheClientArea) {
  Widget w;
  w.resize(100, 50);
  w.setMargins(Margin(5, 15, 3, 7));
  auto& a = w.addWidget(new Widget);
  w.setLayout(Horizontal);
  // The client area is 100 - 5 - 15 = 80 wide and 50 - 3 - 7 = 40 high, starting at (5, 3).
  EXPECT_EQ(a.rect(), Rect(5, 3, 80, 40));
  // The static form places without a layout object.
  Widget plain;
  plain.resize(40, 10);
  auto& b = plain.addWidget(new Widget);
  LinearLayout::applyLayout(plain, Vertical);
  EXPECT_EQ(b.rect(), Rect(0, 0, 40, 10));
}

TEST(Layout, FindAndTakeKeepEverythingForStrangers) {
  Widget w;
  auto& a = w.addWidget(new Widget);
  auto& b = w.addWidget(new Widget);
  Widget stranger;
  const Layout& constLay = w.layout();
  auto& lay              = const_cast<Layout&>(constLay);
  EXPECT_EQ(lay.count(), 2u);
  EXPECT_EQ(lay.find(&b), 1u);
  EXPECT_EQ(lay.find(&stranger), std::size_t(-1));
  // With two children, index 2 is the first one out of range; it gives null and leaves the
  // children as they are.
  EXPECT_EQ(lay.takeWidget(std::size_t(2)), nullptr);
  EXPECT_EQ(lay.takeWidget(&stranger), nullptr);
  EXPECT_EQ(w.widgetsCount(), 2u);
  // A taken child has no owner any more and belongs to the caller, hence the delete below. The
  // children after it move up by one index.
  Widget* t = lay.takeWidget(&a);
  EXPECT_EQ(t, &a);
  EXPECT_EQ(a.owner(), nullptr);
  EXPECT_EQ(lay.at(0), &b);
  delete t;

  Layout unbound;
  EXPECT_EQ(unbound.count(), 0u);
  EXPECT_EQ(unbound.find(&b), std::size_t(-1));
}

TEST(Layout, TakingAChildReappliesAndBindingAppliesAtOnce) {
  Widget w;
  w.resize(100, 10);
  w.setSpacing(0);
  auto& a = w.addWidget(new Widget);
  auto& b = w.addWidget(new Widget);
  w.setLayout(Horizontal);
  EXPECT_EQ(b.rect(), Rect(50, 0, 50, 10));
  // With the first child gone, the other must fill the whole width at once, without a further call
  // to set the layout.
  delete w.takeWidget(&a);
  EXPECT_EQ(b.rect(), Rect(0, 0, 100, 10));
}

}  // namespace
