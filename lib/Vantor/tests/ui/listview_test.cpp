/*
 * Checks the contract between a ListView and its ListDelegate: who creates, updates and deletes
 * the item views, and when the list reports a change. The delegate makes a widget for each
 * position and the view puts it into its central widget; a changed item count takes effect when
 * updateView is called on the delegate. Logging and counting delegates record the calls, so the
 * tests can compare their order, positions and roles. The base class rules and the button list of
 * ArrayListDelegate are tested first, without a ListView.
 */
#include <Vantor/system/eventdispatcher.h>
#include <Vantor/ui/controls/abstractlistdelegate.h>
#include <Vantor/ui/controls/button.h>
#include <Vantor/ui/controls/listview.h>
#include <Vantor/ui/event.h>
#include <vantor_kit/countingdelegate.h>
#include <vantor_kit/fakeclock.h>
#include <vantor_kit/recordingwidget.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "widgetaccess.h"

using namespace Vantor;
using vantor_kit::CountingDelegate;
using vantor_kit::DelegateCall;

namespace {

// Counts the deaths of its widgets.
struct MortalWidget : Widget {
  explicit MortalWidget(int* deaths) : deaths(deaths) {}
  ~MortalWidget() override { ++*deaths; }
  int* deaths;
};

// Only what a derived delegate must supply; the rest is the base's.
struct BareDelegate : ListDelegate {
  std::vector<std::string> log;
  int deaths = 0;
  std::size_t size() const override { return 3; }
  using ListDelegate::createView;
  Widget* createView(std::size_t position) override {
    log.push_back("create " + std::to_string(position));
    return new MortalWidget(&deaths);
  }
  Widget* createView(std::size_t position, Role role) override {
    log.push_back("create " + std::to_string(position) + " role " + std::to_string(int(role)));
    // The base version calls the virtual createView without a role, so one request for a view logs
    // two lines, the one with the role first.
    return ListDelegate::createView(position, role);
  }
  void removeView(Widget* view, std::size_t position) override {
    log.push_back("remove " + std::to_string(position));
    ListDelegate::removeView(view, position);
  }
};

TEST(ListDelegate, BaseRulesCreateUpdateAndDeferTheDeletion) {
  EXPECT_EQ(int(ListDelegate::R_ListItem), 3);
  EXPECT_EQ(int(ListDelegate::R_Count), 4);
  BareDelegate d;
  Widget* v = d.createView(1, ListDelegate::R_ListBoxItem);
  EXPECT_EQ(d.log, (std::vector<std::string>{"create 1 role 2", "create 1"}));
  d.log.clear();
  // The base update replaces the view instead of changing it: it removes the old one, then creates
  // another with role 0. From here on v is dangling, and only the returned pointer may be used.
  Widget* w = d.update(v, 1);
  EXPECT_EQ(d.log, (std::vector<std::string>{"remove 1", "create 1 role 0", "create 1"}));
  EXPECT_EQ(d.deaths, 1);  // nothing held the old view: gone at once
  // A view held by a running dispatch dies when the dispatch lets go.
  auto held = WidgetTestAccess::ref(*w);
  d.removeView(w, 1);
  EXPECT_EQ(d.deaths, 1);
  // The count goes up only now, which shows that removeView had given up the view while this
  // reference kept it alive.
  held.reset();
  EXPECT_EQ(d.deaths, 2);
  d.removeView(nullptr, 0);  // nothing to delete
}

// Puts the item, view and plain click handlers into one log, so that their order can be compared
// as well as their arguments.
struct Selections {
  std::vector<std::string> log;
  void item(std::size_t id) { log.push_back("item " + std::to_string(id)); }
  void view(std::size_t id, Widget* w) {
    log.push_back("view " + std::to_string(id));
    lastView = w;
  }
  void plainClick() { log.push_back("button click"); }
  Widget* lastView = nullptr;
};

TEST(ListDelegate, ArrayItemsAreButtonsWithTheirTextAndTheirOwnClick) {
  const std::vector<std::string> items = {"alpha", "beta"};
  ArrayListDelegate<std::string, Button> d(items);
  EXPECT_EQ(d.size(), 2u);
  vantor_kit::FakeClock clock;
  vantor_kit::RecordingWidget root;
  root.resize(400, 400);
  EventDispatcher disp{root};
  auto* b = static_cast<Button*>(d.createView(1, ListDelegate::R_ListItem));
  root.addWidget(b);
  b->setGeometry(0, 0, 100, 30);
  EXPECT_STREQ(b->text().c_str(), "beta");
  EXPECT_EQ(b->sizePolicy().typeH, Preferred);
  EXPECT_EQ(b->sizePolicy().typeV, Fixed);
  EXPECT_EQ(b->sizePolicy().maxSize, SizePolicy::maxWidgetSize());
  // Position 2 is one past the last item; the delegate still returns a button, with no text. It is
  // never added to a parent, so the test has to own it.
  std::unique_ptr<Widget> beyond(d.createView(2));
  EXPECT_TRUE(static_cast<Button&>(*beyond).text().isEmpty());

  Selections s;
  d.onItemSelected.bind(&s, &Selections::item);
  d.onItemViewSelected.bind(&s, &Selections::view);
  // Bound to show that it stays silent: a click on an item button reaches the delegate's two
  // signals, and the log below has no "button click".
  static_cast<Button*>(b)->onClick.bind(&s, &Selections::plainClick);
  // Press and release both fall at (10, 10), inside the 100 x 30 button, so together they make one
  // click.
  MouseEvent down(10, 10, Event::ButtonLeft, Event::M_NoModifier, 0, 0, Event::MouseDown);
  disp.dispatchMouseDown(root, down);
  MouseEvent up(10, 10, Event::ButtonLeft, Event::M_NoModifier, 0, 0, Event::MouseUp);
  disp.dispatchMouseUp(root, up);
  EXPECT_EQ(s.log, (std::vector<std::string>{"item 1", "view 1"}));
  EXPECT_EQ(s.lastView, b);
}

struct ListTest : ::testing::Test {
  ListView list{Vertical};
  int deaths  = 0;
  int changes = 0;
  void changed() { ++changes; }
  // The pointers serve to compare identity, which tells a view that was kept from one that was
  // rebuilt. After views have been removed, older lists may hold dangling pointers, to be compared
  // but not followed.
  std::vector<const Widget*> views() {
    std::vector<const Widget*> r;
    for (std::size_t i = 0; i < list.centralWidget().widgetsCount(); ++i)
      r.push_back(&list.centralWidget().widget(i));
    return r;
  }
  // The list takes over the delegate and deletes it when another is installed, so the raw pointer
  // returned is good only until the next install. Deaths of delegates are counted in the fixture,
  // which outlives them in the test body.
  CountingDelegate* install(std::size_t n) {
    auto* d               = new CountingDelegate(n);
    d->deaths             = &deaths;
    CountingDelegate* got = list.setDelegate(d);
    EXPECT_EQ(got, d);
    return d;
  }
  ListTest() {
    list.onItemListChanged.bind(this, &ListTest::changed);
    list.resize(200, 100);
  }
};

TEST_F(ListTest, ConstructionHoldsOneScrollWidget) {
  ASSERT_EQ(list.widgetsCount(), 1u);
  EXPECT_EQ(&list.widget(0), &list.scrollWidget());
  EXPECT_TRUE(list.scrollWidget().hasScrollAfterEndV());
  EXPECT_EQ(list.scrollWidget().margins(), Margin(0));
  EXPECT_EQ(list.sizePolicy().typeH, Preferred);
  EXPECT_EQ(list.sizePolicy().typeV, Preferred);
  EXPECT_EQ(list.currentDelegate(), nullptr);
  EXPECT_EQ(list.defaultItemRole(), ListDelegate::R_ListItem);
  // Both calls must be harmless before a delegate is set, and must not report a change.
  list.updateView();  // without a delegate: nothing
  list.invalidateView();
  EXPECT_EQ(changes, 0);
  ListView h(Horizontal);
  EXPECT_EQ(h.scrollWidget().layoutOrientation(), Horizontal);
}

TEST_F(ListTest, InstallingCreatesViewsAndReplacesTheOldDelegate) {
  CountingDelegate* d = install(3);
  ASSERT_EQ(d->calls.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(d->calls[i].what, "create");
    EXPECT_EQ(d->calls[i].position, i);
    EXPECT_EQ(d->calls[i].role, ListDelegate::R_ListItem);
    EXPECT_EQ(d->calls[i].view, views()[i]);
  }
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(list.centralWidget().widget(2).y(), 44);  // laid out by the scroll widget
  // From here d is dangling, as the list has deleted it; only e may be used.
  CountingDelegate* e = install(1);
  EXPECT_EQ(deaths, 1);  // the previous delegate
  EXPECT_EQ(views().size(), 1u);
  EXPECT_EQ(e->callsOf("create").size(), 1u);
}

TEST_F(ListTest, GrowingKeepsViewsAndShrinkingRemovesTheLast) {
  CountingDelegate* d                     = install(3);
  const std::vector<const Widget*> before = views();
  d->calls.clear();
  changes  = 0;
  // Changing the count alone does nothing to the list. The call to updateView on the delegate
  // makes the list compare the number of its views with the new size.
  d->count = 5;
  d->updateView();
  // Growing from 3 to 5 takes three updates for the positions already there and then two creates.
  ASSERT_EQ(d->calls.size(), 5u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(d->calls[i].what, "update");
    EXPECT_EQ(d->calls[i].position, i);
  }
  for (std::size_t i = 3; i < 5; ++i) {
    EXPECT_EQ(d->calls[i].what, "create");
    EXPECT_EQ(d->calls[i].position, i);
    EXPECT_EQ(d->calls[i].role, ListDelegate::R_ListItem);
  }
  const std::vector<const Widget*> grown = views();
  ASSERT_EQ(grown.size(), 5u);
  // The first three pointers are unchanged, since this delegate's update hands back the view it
  // was given.
  EXPECT_EQ(std::vector<const Widget*>(grown.begin(), grown.begin() + 3), before);
  EXPECT_EQ(changes, 1);

  d->calls.clear();
  d->count = 1;
  d->updateView();
  const std::vector<DelegateCall> removed = d->callsOf("remove");
  // Going from 5 to 1 removes positions 4, 3, 2 and 1 in that order. Working from the end keeps
  // the positions of the remaining views valid.
  ASSERT_EQ(removed.size(), 4u);
  EXPECT_EQ(removed[0].position, 4u);
  EXPECT_EQ(removed[0].view, grown[4]);
  EXPECT_EQ(removed[3].position, 1u);
  EXPECT_EQ(d->callsOf("update").size(), 1u);
  EXPECT_EQ(views(), std::vector<const Widget*>{before[0]});
}

TEST_F(ListTest, InvalidateRebuildsEveryViewAndReportsTwice) {
  CountingDelegate* d = install(3);
  d->calls.clear();
  changes = 0;
  d->invalidateView();
  // Three removes, last position first, are followed by three creates in rising order: all old
  // views are gone before the first new one is made.
  ASSERT_EQ(d->calls.size(), 6u);
  const std::size_t order[] = {2, 1, 0};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(d->calls[i].what, "remove");
    EXPECT_EQ(d->calls[i].position, order[i]);
    EXPECT_EQ(d->calls[3 + i].what, "create");
    EXPECT_EQ(d->calls[3 + i].position, i);
  }
  // A rebuild reports twice where an update reported once, so a handler must not take one report
  // for one finished change.
  EXPECT_EQ(changes, 2);

  d->calls.clear();
  list.setDefaultItemRole(ListDelegate::R_ListItem);  // the same: nothing
  EXPECT_TRUE(d->calls.empty());
  // The role is passed when a view is created, so a different one forces all three views to be
  // built again.
  list.setDefaultItemRole(ListDelegate::R_ListBoxItem);
  ASSERT_EQ(d->callsOf("create").size(), 3u);
  EXPECT_EQ(d->callsOf("create")[0].role, ListDelegate::R_ListBoxItem);
}

TEST_F(ListTest, RemovingTheDelegateDropsViewsAndConnectionsButKeepsIt) {
  CountingDelegate* d = install(2);
  std::vector<std::size_t> selected;
  struct Sel {
    std::vector<std::size_t>* v;
    void on(std::size_t i) { v->push_back(i); }
  } sel{&selected};
  list.onItemSelected.bind(&sel, &Sel::on);
  // The signal is raised on the delegate and arrives at the handler bound to the list, which
  // passes it on.
  d->onItemSelected(1);
  EXPECT_EQ(selected, std::vector<std::size_t>{1});
  // Unlike a replacement, this leaves the delegate alive and still set as the current one, so d
  // may be used below. Its views are gone and its signals no longer reach the list.
  list.removeDelegate();
  EXPECT_TRUE(views().empty());
  EXPECT_EQ(list.currentDelegate(), d);
  EXPECT_EQ(deaths, 0);
  d->calls.clear();
  d->updateView();
  d->invalidateView();
  d->onItemSelected(0);
  // Neither call led to a create, update or remove, and the selection of item 0 was not passed on:
  // the list still holds just the earlier 1.
  EXPECT_TRUE(d->calls.empty());
  EXPECT_EQ(selected, std::vector<std::size_t>{1});
}

}  // namespace
