/*
 * Checks what a change to one widget does to the rest of its tree: ownership and order of
 * children, the focus chain, disable counts, layout runs, repaint marks, styles and painting.
 * Trees are built with addWidget, the setup's own events and marks are cleared where they would
 * count, one change follows, and the result is read from recorded handler calls, counters or
 * WidgetTestAccess. Focus is a chain of links from the root down to the focused widget, and
 * disabling is a count that each widget carries for itself and its owners, so moving a widget has
 * to correct both. Deletion is seen through lists and counters that outlast the deleted objects.
 */
#include <Vantor/2d/vectorimage.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/system/application.h>
#include <Vantor/ui/event.h>
#include <Vantor/ui/style.h>
#include <Vantor/ui/widget.h>
#include <vantor_kit/recordingpaintdevice.h>
#include <vantor_kit/recordingwidget.h>
#include <vantor_kit/widgetfixtures.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "widgetaccess.h"

using namespace Vantor;
using vantor_kit::HandlerCall;
using vantor_kit::RecordingWidget;
using A = Vantor::WidgetTestAccess;

namespace {

// A layout that only counts how often it runs.
struct CountingLayout : Layout {
  // Points at a counter of the test, which sets it back to 0 after the setup so that only runs
  // caused by the step under test are seen.
  int* runs;
  explicit CountingLayout(int* runs) : runs(runs) {}
  void applyLayout() override { ++*runs; }
};

// Writes its name into a shared list when it dies.
struct Mortal : RecordingWidget {
  std::vector<std::string>* deaths;
  std::string name;
  Mortal(std::vector<std::string>* d, std::string n) : deaths(d), name(std::move(n)) {}
  // Entries are added by the destructor, so the list gives the order of deletion, and a name
  // appearing twice would mean a double delete.
  ~Mortal() override { deaths->push_back(name); }
};

// Takes a copy of the child pointers in list order, so one comparison checks members, order and
// count together.
std::vector<Widget*> children(Widget& w) {
  std::vector<Widget*> r;
  for (std::size_t i = 0; i < w.widgetsCount(); ++i) r.push_back(&w.widget(i));
  return r;
}

TEST(WidgetTree, BadArgumentsThrowAndChangeNothing) {
  Widget root;
  auto& a  = root.addWidget(new Widget);
  int runs = 0;
  root.setLayout(new CountingLayout(&runs));
  const Layout* before = &root.layout();
  // Installing the layout may already have run it, so counting starts here.
  runs                 = 0;

  // Returns a fixed text when nothing was thrown, so a missing exception fails the comparison
  // instead of passing unnoticed.
  auto message = [](const std::function<void()>& f) -> std::string {
    try {
      f();
    } catch (const std::invalid_argument& e) {
      return e.what();
    }
    return "no exception";
  };
  // The type is given explicitly because it cannot be deduced from nullptr.
  EXPECT_EQ(message([&] { root.addWidget<Widget>(nullptr); }), "null widget");
  Widget* spare = new Widget;
  // The root has one child, so position 2 lies past its end.
  EXPECT_EQ(message([&] { A::add(root, spare, 2); }), "invalid widget position");
  EXPECT_EQ(message([&] { root.setLayout(nullptr); }), "null layout");
  EXPECT_EQ(children(root), (std::vector<Widget*>{&a}));
  EXPECT_EQ(spare->owner(), nullptr);
  EXPECT_EQ(&root.layout(), before);
  EXPECT_EQ(runs, 0);
  // The refused add left the widget without an owner, so it still belongs to the test.
  delete spare;
}

TEST(WidgetTree, AddingMovesWithinTheOwnerOrTakesFromTheOldOne) {
  Widget root, other;
  Widget* a = &root.addWidget(new Widget);
  Widget* b = &root.addWidget(new Widget);
  Widget* c = &root.addWidget(new Widget);
  // The position is counted with a still in the list: 3 means the end, although only two others
  // remain once a is lifted out. The order goes from a, b, c to b, c, a.
  A::add(root, a, root.widgetsCount());
  EXPECT_EQ(children(root), (std::vector<Widget*>{b, c, a}));
  A::add(root, a, 0);
  EXPECT_EQ(children(root), (std::vector<Widget*>{a, b, c}));

  // No takeWidget is needed first. Adding takes b out of its old owner, so it is never in two
  // lists.
  other.addWidget(b);
  EXPECT_EQ(children(root), (std::vector<Widget*>{a, c}));
  EXPECT_EQ(children(other), (std::vector<Widget*>{b}));
  EXPECT_EQ(b->owner(), &other);
}

TEST(WidgetTree, AFocusedWidgetJoiningATreeTakesItsChain) {
  RecordingWidget root;
  auto& holder = root.addWidget(new RecordingWidget);
  auto& mid    = root.addWidget(new RecordingWidget);
  holder.setFocus(true);
  // Drops the focus-in event of the setup, so that only the loss caused by the join is left to
  // count.
  holder.calls.clear();

  RecordingWidget otherRoot;
  auto& moving = otherRoot.addWidget(new RecordingWidget);
  auto& inner  = moving.addWidget(new RecordingWidget);
  inner.setFocus(true);
  inner.calls.clear();

  // Both trees have a focused widget, and one tree can keep only one. The newcomer wins: holder
  // gets a single focus-out, and the links now run root, mid, moving, inner.
  mid.addWidget(&moving);
  const auto outs = holder.callsOf("focus");
  ASSERT_EQ(outs.size(), 1u);
  EXPECT_FALSE(outs[0].in);
  EXPECT_FALSE(holder.hasFocus());
  EXPECT_EQ(A::focusLink(root), &mid);
  EXPECT_EQ(A::focusLink(mid), &moving);
  EXPECT_EQ(A::focusLink(moving), &inner);
  EXPECT_TRUE(inner.hasFocus());
  // Inner had focus before and has it after, so it must hear nothing.
  EXPECT_TRUE(inner.calls.empty());
  // The tree it left has no chain into it any more.
  EXPECT_EQ(A::focusLink(otherRoot), nullptr);
}

TEST(WidgetTree, TakingAChildClearsItsChainAndDisableCountButKeepsItsFocus) {
  Widget root;
  auto& mid  = root.addWidget(new Widget);
  auto& leaf = mid.addWidget(new Widget);
  leaf.setFocus(true);
  root.setEnabled(false);
  // The leaf was never disabled itself; its count of 1 comes from the root.
  ASSERT_EQ(A::disable(leaf), 1);

  Widget stranger;
  // Taking a widget that is no child returns null and leaves the focus chain as it was.
  EXPECT_EQ(mid.takeWidget(&stranger), nullptr);
  EXPECT_EQ(A::focusLink(root), &mid);

  // The links of root and mid led to the leaf and must both be cleared, or they would point at a
  // widget outside the tree. The leaf becomes a root of its own, keeps its focus and loses the
  // count of 1 it got from the old root.
  Widget* taken = mid.takeWidget(&leaf);
  ASSERT_EQ(taken, &leaf);
  EXPECT_EQ(leaf.owner(), nullptr);
  EXPECT_EQ(A::focusLink(root), nullptr);
  EXPECT_EQ(A::focusLink(mid), nullptr);
  EXPECT_TRUE(leaf.hasFocus());
  EXPECT_EQ(A::disable(leaf), 0);
  EXPECT_TRUE(leaf.isEnabled());
  delete taken;
}

TEST(WidgetTree, RemoveAllWidgetsEmptiesFirstThenDeletesInOrderWithoutLayoutOrRepaint) {
  std::vector<std::string> deaths;
  Widget root;
  int runs = 0;
  root.setLayout(new CountingLayout(&runs));
  auto* a = new Mortal(&deaths, "a");
  auto* b = new Mortal(&deaths, "b");
  root.addWidget(a);
  root.addWidget(b);
  // Each deletion sees the list already empty.
  std::vector<std::size_t> countsSeen;
  // Runs a callback from its destructor, which lets the test look at the owner in the middle of
  // the deletion.
  struct Watch : Widget {
    std::function<void()> f;
    ~Watch() override { f(); }
  };
  auto* w = new Watch;
  w->f    = [&] { countsSeen.push_back(root.widgetsCount()); };
  root.addWidget(w);
  // Adding the children marked the root and ran its layout. Both are reset so that the removal
  // alone is judged.
  A::clearUpdate(root);
  runs = 0;
  root.removeAllWidgets();
  // The watcher keeps no name, so just the two named widgets appear, in the order they were added.
  EXPECT_EQ(deaths, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(countsSeen, (std::vector<std::size_t>{0}));
  EXPECT_EQ(root.widgetsCount(), 0u);
  EXPECT_EQ(runs, 0);
  EXPECT_FALSE(root.needToUpdate());
}

TEST(WidgetTree, DeleteLaterWaitsForTheHolderOfTheReference) {
  std::vector<std::string> deaths;
  auto* now = new Mortal(&deaths, "now");
  // Nobody holds the reference, so the widget is deleted within the call.
  A::deleteLater(*now);
  EXPECT_EQ(deaths, (std::vector<std::string>{"now"}));

  auto* held                     = new Mortal(&deaths, "held");
  std::shared_ptr<Widget::Ref> r = A::ref(*held);
  // The test holds the reference, so this call only sets the hint. The widget stays alive and
  // reachable through it.
  A::deleteLater(*held);
  EXPECT_EQ(deaths.size(), 1u);
  EXPECT_TRUE(r->deleteLaterHint);
  EXPECT_EQ(r->widget, held);
  // A second request, e.g. from the owner's destruction, does not delete it early.
  A::deleteLater(*held);
  EXPECT_EQ(deaths.size(), 1u);
  // Letting go of the last reference carries out the postponed deletion.
  r.reset();
  EXPECT_EQ(deaths, (std::vector<std::string>{"now", "held"}));
}

TEST(WidgetTree, ADirectDeleteAfterDeleteLaterLeavesTheReferenceNothingToDelete) {
  std::vector<std::string> deaths;
  {
    Widget owner;
    auto* child = new Mortal(&deaths, "child");
    owner.addWidget(child);
    std::shared_ptr<Widget::Ref> r = A::ref(*child);
    // The child now has a deletion pending in the reference. The direct delete that follows must
    // clear the pointer in it, or releasing the reference would delete the same widget a second
    // time.
    A::deleteLater(*child);
    delete child;  // direct, while the reference is still held
    EXPECT_EQ(r->widget, nullptr);
    EXPECT_EQ(owner.widgetsCount(), 0u);
  }  // the reference dies after the widget: it must not delete it again
  EXPECT_EQ(deaths, (std::vector<std::string>{"child"}));
}

TEST(WidgetTree, GeometrySettersRunTheLayoutsTheirTableNames) {
  struct Case {
    const char* what;
    std::function<void(Widget& w)> op;
    // The widget's own layout runs when its inner space changes: size, margins or spacing.
    int ownRuns;
    // The owner's layout runs when the widget asks for different room: hint, policy, visibility or
    // size limits. A plain move or resize does not run it.
    int ownerRuns;
    int resizes;
  };
  // The "same" cases pass the default values of a new widget, such as an empty hint and a spacing
  // of 2, and must cause nothing. Limits can do both: a minimum of 30x5 on a 10x20 widget always
  // concerns the owner and also widens the widget to 30, which brings a resize and a run of its
  // own layout.
  const Case cases[] = {
      {"move only", [](Widget& w) { w.setGeometry(50, 60, 10, 20); }, 0, 0, 0},
      {"new size", [](Widget& w) { w.setGeometry(0, 0, 11, 20); }, 1, 0, 1},
      {"resize", [](Widget& w) { w.resize(12, 20); }, 1, 0, 1},
      {"hint", [](Widget& w) { A::setSizeHint(w, Size(3, 4)); }, 0, 1, 0},
      {"hint with margins", [](Widget& w) { A::setSizeHint(w, Size(1, 1), Margin(1)); }, 0, 1, 0},
      {"same hint", [](Widget& w) { A::setSizeHint(w, Size(0, 0)); }, 0, 0, 0},
      {"policy", [](Widget& w) { w.setSizePolicy(Fixed); }, 0, 1, 0},
      {"same policy", [](Widget& w) { w.setSizePolicy(Preferred, Preferred); }, 0, 0, 0},
      {"policy record",
       [](Widget& w) {
         SizePolicy p;
         // A record that differs from the default in the vertical type alone is still a change.
         p.typeV = Expanding;
         w.setSizePolicy(p);
       },
       0, 1, 0},
      {"margins", [](Widget& w) { w.setMargins(Margin(2)); }, 1, 0, 0},
      {"same margins", [](Widget& w) { w.setMargins(Margin()); }, 0, 0, 0},
      {"spacing", [](Widget& w) { w.setSpacing(5); }, 1, 0, 0},
      {"same spacing", [](Widget& w) { w.setSpacing(2); }, 0, 0, 0},
      {"hide", [](Widget& w) { w.setVisible(false); }, 0, 1, 0},
      {"show shown", [](Widget& w) { w.setVisible(true); }, 0, 0, 0},
      {"minimum below size", [](Widget& w) { w.setMinimumSize(5, 5); }, 0, 1, 0},
      {"minimum above size", [](Widget& w) { w.setMinimumSize(30, 5); }, 1, 1, 1},
      {"maximum above size", [](Widget& w) { w.setMaximumSize(100, 100); }, 0, 1, 0},
      {"maximum below size", [](Widget& w) { w.setMaximumSize(5, 100); }, 1, 1, 1},
  };
  for (const Case& c : cases) {
    Widget owner;
    int ownerRuns = 0, ownRuns = 0;
    owner.setLayout(new CountingLayout(&ownerRuns));
    auto& w = owner.addWidget(new RecordingWidget);
    w.setGeometry(0, 0, 10, 20);
    w.setLayout(new CountingLayout(&ownRuns));
    // Building the pair has already run both layouts or sent a resize, so counters and calls start
    // afresh here.
    ownerRuns = ownRuns = 0;
    w.calls.clear();
    c.op(w);
    EXPECT_EQ(ownRuns, c.ownRuns) << c.what;
    EXPECT_EQ(ownerRuns, c.ownerRuns) << c.what;
    EXPECT_EQ(int(w.callsOf("resize").size()), c.resizes) << c.what;
  }
}

TEST(WidgetTree, MinimumGrowsAndMaximumShrinksAtOnce) {
  RecordingWidget w;
  w.setGeometry(3, 4, 10, 20);
  // Only the side below the limit grows: the width goes from 10 to 15, while the height of 20
  // already exceeds 5.
  w.setMinimumSize(Size(15, 5));
  EXPECT_EQ(w.rect(), Rect(3, 4, 15, 20));
  // The height shrinks from 20 to 8, and the width of 15 is within 100.
  w.setMaximumSize(Size(100, 8));
  EXPECT_EQ(w.rect(), Rect(3, 4, 15, 8));
  EXPECT_EQ(w.minSize(), Size(15, 5));
  EXPECT_EQ(w.maxSize(), Size(100, 8));
  const auto r = w.callsOf("resize");
  // The first of the three comes from setGeometry, so the growth is at index 1 and the shrinking
  // at index 2.
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[1].w, 15u);
  EXPECT_EQ(r[2].h, 8u);

  // A hint with margins stores the sum.
  Widget h;
  // The margins are left, right, top, bottom: 10 + 1 + 2 = 13 wide and 20 + 3 + 4 = 27 high.
  A::setSizeHint(h, Size(10, 20), Margin(1, 2, 3, 4));
  EXPECT_EQ(h.sizeHint(), Size(13, 27));
}

TEST(WidgetTree, ShowingRepaintsTheOwnerAndHidingDropsTheMark) {
  Widget owner;
  auto& w = owner.addWidget(new Widget);
  A::clearUpdate(owner);
  A::clearUpdate(w);
  w.setVisible(false);
  EXPECT_TRUE(owner.needToUpdate());
  w.update();
  // Only the owner is cleared, so the mark checked next can come from nothing but the showing.
  A::clearUpdate(owner);
  w.setVisible(true);
  EXPECT_TRUE(owner.needToUpdate());
  // After the update() and the showing above, hiding must still leave the widget unmarked.
  w.setVisible(false);
  EXPECT_FALSE(w.needToUpdate());
}

TEST(WidgetTree, ClientRectAndMappings) {
  Widget root;
  root.setGeometry(100, 200, 500, 500);
  auto& mid  = root.addWidget(new Widget);
  auto& leaf = mid.addWidget(new Widget);
  mid.setGeometry(10, 20, 100, 100);
  leaf.setGeometry(1, 2, 30, 40);
  leaf.setMargins(Margin(1, 2, 3, 4));
  // In the leaf's own coordinates: it starts at left 1 and top 3, and 30 - 1 - 2 = 27 by 40 - 3 -
  // 4 = 33 remain.
  EXPECT_EQ(leaf.clientRect(), Rect(1, 3, 27, 33));
  // Adds the positions of leaf and mid but not that of the root: 5 + 1 + 10 = 16 and 5 + 2 + 20 =
  // 27.
  EXPECT_EQ(leaf.mapToRoot(Point(5, 5)), Point(16, 27));
  // The global point adds the root's position of 100, 200 as well.
  EXPECT_EQ(leaf.mapToGlobal(Point(5, 5)), Point(116, 227));
  EXPECT_EQ(root.mapToRoot(Point(5, 5)), Point(5, 5));
}

TEST(WidgetTree, DisablingCountsThroughTheTree) {
  Widget root;
  auto& mid  = root.addWidget(new Widget);
  auto& leaf = mid.addWidget(new Widget);
  mid.setEnabled(false);
  EXPECT_TRUE(root.isEnabled());
  EXPECT_FALSE(mid.isEnabled());
  EXPECT_FALSE(leaf.isEnabled());
  // The question covers the widgets from the leaf up to and including the one named. The leaf
  // itself was not disabled, so the answer turns false only when mid is included; null asks about
  // the whole chain.
  EXPECT_TRUE(leaf.isEnabledTo(&leaf));
  EXPECT_FALSE(leaf.isEnabledTo(&mid));
  EXPECT_FALSE(leaf.isEnabledTo(&root));
  EXPECT_FALSE(leaf.isEnabledTo(nullptr));

  root.setEnabled(false);
  root.setEnabled(false);  // once is counted once
  // One from mid and one from the root. Counting the repeated call would give 3, and enabling both
  // once would then leave the leaf disabled.
  EXPECT_EQ(A::disable(leaf), 2);
  // The count falls to 1, so the leaf stays disabled until the root is enabled too.
  mid.setEnabled(true);
  EXPECT_FALSE(leaf.isEnabled());
  root.setEnabled(true);
  EXPECT_TRUE(leaf.isEnabled());

  // A child of a disabled widget moved under an enabled one is enabled again, and back.
  mid.setEnabled(false);
  Widget other;
  // The leaf leaves the count of mid behind when it changes owner.
  other.addWidget(&leaf);
  EXPECT_TRUE(leaf.isEnabled());
  auto& sub = leaf.addWidget(new Widget);
  // The move must carry the count to the whole subtree, including a child added while the leaf was
  // enabled.
  mid.addWidget(&leaf);
  EXPECT_FALSE(leaf.isEnabled());
  EXPECT_FALSE(sub.isEnabled());
}

TEST(WidgetTree, UpdateStopsAtTheFirstMarkedOwner) {
  Widget root;
  auto& mid  = root.addWidget(new Widget);
  auto& leaf = mid.addWidget(new Widget);
  A::clearUpdate(root);
  A::clearUpdate(mid);
  A::clearUpdate(leaf);
  // Marks mid and its owner. Clearing only the root afterwards leaves mid marked above an unmarked
  // root.
  mid.update();
  A::clearUpdate(root);
  // The climb ends at mid, whose mark is taken to mean that the owners above are told already. The
  // root therefore stays clear.
  leaf.update();
  EXPECT_TRUE(leaf.needToUpdate());
  EXPECT_FALSE(root.needToUpdate());  // mid was marked already
}

TEST(WidgetTree, FocusMovesWithOneOutAndOneInEach) {
  RecordingWidget root;
  auto& a = root.addWidget(new RecordingWidget);
  auto& b = root.addWidget(new RecordingWidget);
  a.setFocus(true);
  b.setFocus(true);
  b.setFocus(true);
  // One event for gaining focus and one for losing it to b.
  ASSERT_EQ(a.callsOf("focus").size(), 2u);
  EXPECT_FALSE(a.callsOf("focus")[1].in);
  EXPECT_EQ(A::focusLink(root), &b);
  ASSERT_EQ(b.callsOf("focus").size(), 1u);
  EXPECT_TRUE(b.callsOf("focus")[0].in);
  EXPECT_EQ(b.callsOf("focus")[0].reason, Event::UnknownReason);

  b.setFocus(false);
  ASSERT_EQ(b.callsOf("focus").size(), 2u);
  EXPECT_FALSE(b.hasFocus());
  EXPECT_EQ(A::focusLink(root), nullptr);
  EXPECT_FALSE(root.hasFocus());
  // The root was on the focus chain all along but never had focus itself, so it gets no event.
  EXPECT_TRUE(root.calls.empty());
}

struct CountedStyle : Style {
  // The counter belongs to the test and can be read after the style is deleted.
  int* deaths;
  explicit CountedStyle(int* d) : deaths(d) {}
  ~CountedStyle() override { ++*deaths; }
};

TEST(WidgetTree, StylesPolishTheSubtreesWithoutTheirOwnAndLiveWhileHeld) {
  int deaths = 0;
  RecordingWidget root;
  auto& plain   = root.addWidget(new RecordingWidget);
  auto& styled  = root.addWidget(new RecordingWidget);
  auto& below   = styled.addWidget(new RecordingWidget);
  auto& deep    = plain.addWidget(new RecordingWidget);
  auto* own     = new CountedStyle(&deaths);
  auto* general = new CountedStyle(&deaths);
  styled.setStyle(own);
  // Setting the own style has just polished styled and below, so those calls must go before the
  // general style is applied.
  below.calls.clear();
  styled.calls.clear();

  // The walk goes from the root to plain and deep but stops at styled, whose own style also serves
  // everything below it.
  root.setStyle(general);
  for (RecordingWidget* w : {&root, &plain, &deep}) EXPECT_EQ(w->callsOf("polish").size(), 1u);
  EXPECT_TRUE(styled.callsOf("polish").empty());
  EXPECT_TRUE(below.callsOf("polish").empty());
  EXPECT_EQ(&deep.style(), general);
  EXPECT_EQ(&below.style(), own);

  // Sharing with the application: deleted only after both let go.
  Application::setStyle(general);
  // The application still holds the style, so it must live on. Without a style in its own chain,
  // deep finds the same one there.
  root.setStyle(nullptr);
  EXPECT_EQ(deaths, 0);
  EXPECT_EQ(root.callsOf("polish").size(), 1u);  // a null style polishes nothing
  EXPECT_EQ(&deep.style(), general);             // now through the application
  // The last holder lets go, the style is deleted, and deep falls back to what the application
  // then offers.
  Application::setStyle(nullptr);
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(&deep.style(), &Application::style());

  styled.setStyle(own);  // the same style again changes nothing
  EXPECT_TRUE(styled.callsOf("polish").empty());
  // Nothing else holds this style, so letting go deletes it and the count reaches 2.
  styled.setStyle(nullptr);
  EXPECT_EQ(deaths, 2);
}

TEST(WidgetTree, PaintNestedIntersectsTheViewportAndClearsMarks) {
  struct Case {
    Rect viewport;
    Rect child;
    bool painted;
    Rect nestedViewport;
  };
  // The child covers x 10 to 40 and y 20 to 60. A viewport starting at 15, 30 leaves 25 by 30,
  // which in the child's coordinates starts at 5, 10. In the last case the viewport ends at y 20,
  // exactly where the child begins; touching edges give an empty area and no paint.
  const Case cases[] = {
      {{0, 0, 100, 100}, {10, 20, 30, 40}, true, {0, 0, 30, 40}},
      {{15, 30, 100, 100}, {10, 20, 30, 40}, true, {5, 10, 25, 30}},
      {{0, 0, 20, 30}, {10, 20, 30, 40}, true, {0, 0, 10, 10}},
      {{0, 0, 10, 100}, {10, 20, 30, 40}, false, {}},
      {{50, 0, 10, 100}, {10, 20, 30, 40}, false, {}},
      {{0, 0, 100, 20}, {10, 20, 30, 40}, false, {}},
  };
  vantor_kit::RecordingPaintDevice dev;
  TextureAtlas atlas;
  for (const Case& c : cases) {
    RecordingWidget root;
    auto& child = root.addWidget(new RecordingWidget);
    child.setGeometry(c.child);
    // Makes sure there is a mark for the paint to clear.
    child.update();
    PaintEvent top(dev, atlas, 800, 600);
    // The nested event shifts the origin by 3, 4. The child must add its own position to that, so
    // it paints at 13, 24.
    PaintEvent e(top, 3, 4, c.viewport.x, c.viewport.y, c.viewport.w, c.viewport.h);
    A::paint(root, e);
    const auto p = child.callsOf("paint");
    ASSERT_EQ(p.size(), c.painted ? 1u : 0u);
    // Without a paint there is no call to look into.
    if (!c.painted) continue;
    EXPECT_EQ(p[0].viewport, c.nestedViewport);
    EXPECT_EQ(p[0].x, 3 + c.child.x);
    EXPECT_EQ(p[0].y, 4 + c.child.y);
    EXPECT_FALSE(child.needToUpdate());
  }

  // Hidden children are skipped; the others paint in list order after their owner.
  std::vector<std::string> order;
  RecordingWidget root;
  root.onCall = [&](const HandlerCall& c) { order.push_back("root " + c.handler); };
  for (const char* n : {"a", "b", "c"}) {
    auto& w = root.addWidget(new RecordingWidget);
    // Geometry is set before the handler is attached, so the resize does not get into the order
    // list.
    w.setGeometry(0, 0, 10, 10);
    w.onCall = [&order, n](const HandlerCall& c) { order.push_back(std::string(n) + " " + c.handler); };
    if (std::string(n) == "b") w.setVisible(false);
  }
  PaintEvent e(dev, atlas, 100, 100);
  A::paint(root, e);
  EXPECT_EQ(order, (std::vector<std::string>{"root paint", "a paint", "c paint"}));
}

TEST(WidgetTree, ShortcutRegistrationRemovesEveryEqualEntry) {
  Widget w;
  // Made-up addresses stand in for shortcuts. Registration only stores and compares them, so they
  // must never be dereferenced.
  auto* s1 = reinterpret_cast<Shortcut*>(std::uintptr_t(0x10));
  auto* s2 = reinterpret_cast<Shortcut*>(std::uintptr_t(0x20));
  A::registerSCut(w, s1);
  A::registerSCut(w, s2);
  // Registered a second time, with s2 in between, so that removal has to go through the whole list
  // and not stop at the first match.
  A::registerSCut(w, s1);
  A::unregisterSCut(w, s1);
  EXPECT_EQ(A::shortcuts(w), (std::vector<Shortcut*>{s2}));
  // With this, neither made-up pointer is left in the list when w is destroyed.
  A::unregisterSCut(w, s2);
  EXPECT_TRUE(A::shortcuts(w).empty());
}

}  // namespace

namespace {

TEST(WidgetTreeFixture, TheTreeBuilderFillsEveryLevel) {
  Widget root;
  root.resize(1000, 1000);
  const auto all = vantor_kit::buildTree(root, 3, 10);
  // Three levels of ten children each: 10 + 100 + 1000 = 1110, without the root.
  ASSERT_EQ(all.size(), 1110u);
  // Columns of rows of columns: the last leaf is the last tenth of the last row.
  EXPECT_EQ(all.back()->size(), Size(10, 100));
  // The last column starts at x 900 and is 100 wide, its last row starts at y 900, and the last
  // tenth of that row starts at 900 + 90 = 990.
  EXPECT_EQ(all.back()->mapToRoot(Point(0, 0)), Point(990, 900));
}

}  // namespace
