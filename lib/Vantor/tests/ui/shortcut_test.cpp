/*
 * Checks that a Shortcut stays listed in its widget for as long as it lives, and that the list
 * follows it through moves. The tests compare that list, read through the access type A, with the
 * addresses of the live objects, so membership and order both count. Counter receives the
 * activation slots, and its tally shows which object holds them after a move.
 */
#include <Vantor/ui/shortcut.h>
#include <Vantor/ui/widget.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "widgetaccess.h"

using namespace Vantor;
using A = Vantor::WidgetTestAccess;

namespace {

struct Counter {
  int n = 0;
  void hit() { ++n; }
};

TEST(Shortcut, RegistersInItsWidgetForItsLifetime) {
  Widget w;
  {
    Shortcut s(w, Event::M_Ctrl, Event::K_S);
    EXPECT_EQ(A::shortcuts(w), (std::vector<Shortcut*>{&s}));
    EXPECT_EQ(s.modifier(), Event::M_Ctrl);
    EXPECT_EQ(s.key(), Event::K_S);
    EXPECT_EQ(s.lkey(), 0u);
    EXPECT_TRUE(s.isEnable());
    // A character key and a named key exclude each other: setting one resets the other, to K_NoKey
    // or to 0.
    s.setKey(std::uint32_t('x'));
    EXPECT_EQ(s.key(), Event::K_NoKey);
    EXPECT_EQ(s.lkey(), std::uint32_t('x'));
    s.setKey(Event::K_F2);
    EXPECT_EQ(s.key(), Event::K_F2);
    EXPECT_EQ(s.lkey(), 0u);
    s.setEnable(false);
    EXPECT_FALSE(s.isEnable());
  }
  EXPECT_TRUE(A::shortcuts(w).empty());
  Shortcut unbound;
  EXPECT_EQ(unbound.key(), Event::K_NoKey);
}

TEST(Shortcut, MovingTakesTheSourcesPlace) {
  Widget w;
  Shortcut first(w, Event::M_NoModifier, Event::K_A);
  Shortcut src(w, Event::M_Alt, Event::K_B);
  Counter c;
  src.onActivated.bind(&c, &Counter::hit);
  Shortcut moved(std::move(src));
  EXPECT_EQ(A::shortcuts(w), (std::vector<Shortcut*>{&first, &moved}));
  EXPECT_EQ(moved.key(), Event::K_B);
  EXPECT_EQ(moved.modifier(), Event::M_Alt);
  EXPECT_EQ(src.key(), Event::K_NoKey);
  moved.onActivated();
  src.onActivated();  // kept no slots
  EXPECT_EQ(c.n, 1);
}

TEST(Shortcut, MoveAssignmentReregistersAndSwapsTheSlots) {
  Widget wa, wb;
  Shortcut a(wa, Event::M_NoModifier, Event::K_A);
  Shortcut b(wb, Event::M_Shift, Event::K_B);
  Counter ca, cb;
  a.onActivated.bind(&ca, &Counter::hit);
  b.onActivated.bind(&cb, &Counter::hit);
  a = std::move(b);
  EXPECT_TRUE(A::shortcuts(wa).empty());
  EXPECT_EQ(A::shortcuts(wb), (std::vector<Shortcut*>{&a}));
  EXPECT_EQ(a.key(), Event::K_B);
  EXPECT_EQ(a.modifier(), Event::M_Shift);
  EXPECT_EQ(b.key(), Event::K_NoKey);
  a.onActivated();
  b.onActivated();
  // b's old slot now fires through a, and a's old slot through b. Each counter therefore ends at
  // 1; dropping a's slots would leave ca at 0.
  EXPECT_EQ(cb.n, 1);
  EXPECT_EQ(ca.n, 1);
  // b has no owner: its destruction leaves wb's list alone.
  { Shortcut gone = std::move(b); }
  EXPECT_EQ(A::shortcuts(wb), (std::vector<Shortcut*>{&a}));
}

}  // namespace
