/*
 * Checks that a walk over a widget's children survives changes made by the children themselves. A
 * Row builds the children, run() starts a paint or polish pass, and an action stored under a
 * child's name deletes or moves widgets in the middle of it. The order of visits then shows
 * whether a child was skipped, repeated or visited after its deletion. Two further tests drive
 * Widget::Iterator by hand, one of them with nested iterators over one owner.
 */
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/ui/event.h>
#include <Vantor/ui/style.h>
#include <Vantor/ui/widget.h>
#include <vantor_kit/recordingpaintdevice.h>
#include <vantor_kit/recordingwidget.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "widgetaccess.h"

using namespace Vantor;
using vantor_kit::HandlerCall;
using vantor_kit::RecordingWidget;
using A = Vantor::WidgetTestAccess;

namespace {

// A row of named children under one owner; each child's handler may run an action when it is
// painted or polished, and every visit is written down.
struct Row {
  // A raw pointer, because several tests delete the owner during the pass. Row does not delete it,
  // so a test whose owner survives must do so.
  Widget* owner = new Widget;
  std::vector<RecordingWidget*> kids;
  std::vector<std::string> visits;

  explicit Row(int n) {
    for (int i = 0; i < n; ++i) {
      auto* c = new RecordingWidget;
      c->setGeometry(0, 0, 10, 10);
      owner->addWidget(c);
      kids.push_back(c);
      const std::string name(1, char('a' + i));
      // The handler captures this, so a Row must stay where it was built. Actions are looked up at
      // the time of the call, which lets a test set them after the constructor.
      c->onCall = [this, name](const HandlerCall& call) {
        if (call.handler != "paint" && call.handler != "polish") return;
        // The visit is written before the action runs, since the action may delete this very
        // child.
        visits.push_back(name);
        if (auto it = actions.find(name); it != actions.end()) it->second();
      };
    }
  }
  // Keyed by child name, "a" for index 0 up to "d" for index 3. A child without an entry is only
  // recorded.
  std::map<std::string, std::function<void()>> actions;
};

enum class Pass { Paint, Polish };

void run(Row& row, Pass pass) {
  if (pass == Pass::Paint) {
    vantor_kit::RecordingPaintDevice dev;
    TextureAtlas atlas;
    PaintEvent e(dev, atlas, 100, 100);
    A::paint(*row.owner, e);
  } else {
    // setStyle polishes the owner and walks its children.
    row.owner->setStyle(new Style);
  }
}

TEST(WidgetIterator, RemovalsDuringAPassVisitEveryRemainingChildOnce) {
  struct Case {
    const char* what;
    const char* actor;
    int removed;  // index of the child the actor takes out and deletes
    std::vector<std::string> visits;
  };
  // Removal shifts the list under the walk. When c at index 2 deletes a, the list becomes b, c, d
  // and d moves to index 2; the walk must step back to 1, or its next step would go past d. Only a
  // child deleted before its turn is missing from the visits.
  const Case cases[] = {
      {"the current child", "b", 1, {"a", "b", "c", "d"}},
      {"one before the current", "c", 0, {"a", "b", "c", "d"}},
      {"one after the current", "b", 2, {"a", "b", "d"}},
      {"the first by itself", "a", 0, {"a", "b", "c", "d"}},
      {"the last by itself", "d", 3, {"a", "b", "c", "d"}},
  };
  for (Pass pass : {Pass::Paint, Pass::Polish}) {
    for (const Case& c : cases) {
      Row row(4);
      Widget* victim       = row.kids[std::size_t(c.removed)];
      row.actions[c.actor] = [victim] { delete victim; };
      run(row, pass);
      EXPECT_EQ(row.visits, c.visits) << c.what << (pass == Pass::Paint ? " (paint)" : " (polish)");
      EXPECT_EQ(row.owner->widgetsCount(), 3u);
      delete row.owner;
    }
  }
}

TEST(WidgetIterator, GetLastIsNullForTheChildThatLeft) {
  Widget owner;
  Widget* a = &owner.addWidget(new Widget);
  owner.addWidget(new Widget);
  Widget::Iterator it(&owner);
  EXPECT_EQ(it.get(), a);
  EXPECT_EQ(it.getLast(), a);
  delete owner.takeWidget(a);
  EXPECT_EQ(it.getLast(), nullptr);
  // The removal already moved the second child to index 0 and the iterator back with it, so this
  // step lands on that child instead of passing it.
  it.next();
  EXPECT_TRUE(it.hasNext());
  EXPECT_EQ(it.get(), &owner.widget(0));
  it.next();
  EXPECT_FALSE(it.hasNext());
}

TEST(WidgetIterator, DeletingTheOwnerFinishesOverTheFormerChildrenAndFreesThem) {
  for (Pass pass : {Pass::Paint, Pass::Polish}) {
    Row row(4);
    std::vector<Widget*> ownersSeen;
    // The owner dies while b is being visited, yet c and d still have to be visited from the
    // children it left behind.
    row.actions["b"] = [&row] { delete row.owner; };
    // The later children no longer reach the destroyed owner.
    row.actions["c"] = [&] { ownersSeen.push_back(row.kids[2]->owner()); };
    run(row, pass);
    EXPECT_EQ(row.visits, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(ownersSeen, (std::vector<Widget*>{nullptr}));
    // The former children are deleted when the loop ends: the leak check of the sanitizer tells.
  }
}

TEST(WidgetIterator, AFormerChildDeletedDuringTheFinishingLoopIsSkipped) {
  Row row(4);
  // Holding the reference lets the test see that d is gone without touching its memory.
  std::shared_ptr<Widget::Ref> dRef = A::ref(*row.kids[3]);
  row.actions["b"]                  = [&row] { delete row.owner; };
  row.actions["c"]                  = [&row] { delete row.kids[3]; };
  run(row, Pass::Paint);
  EXPECT_EQ(row.visits, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(dRef->widget, nullptr);
}

TEST(WidgetIterator, AFormerChildGivenANewOwnerStaysThere) {
  Widget keeper;
  Row row(3);
  row.actions["a"] = [&row] { delete row.owner; };
  // The finishing loop frees former children that nobody owns. From here on b belongs to keeper,
  // so the loop must leave it alone.
  row.actions["b"] = [&] { keeper.addWidget(row.kids[1]); };
  run(row, Pass::Paint);
  ASSERT_EQ(keeper.widgetsCount(), 1u);
  EXPECT_EQ(&keeper.widget(0), row.kids[1]);
}

TEST(WidgetIterator, ANestedPassOverTheSameChildrenKeepsTheOuterOneInformed) {
  Row row(3);
  Widget::Iterator outer(row.owner);
  // Moves the outer iterator to index 1, so that removing index 0 has to shift it.
  outer.next();
  {
    Widget::Iterator inner(row.owner);
    // The widget knows just its newest iterator. Changes must therefore be passed on to the outer
    // one, and the end of the inner one must put the outer one back.
    EXPECT_EQ(A::iterator(*row.owner), &inner);
    delete row.owner->takeWidget(row.kids[0]);
    EXPECT_EQ(outer.get(), row.kids[1]);  // stepped back with the removal
  }
  EXPECT_EQ(A::iterator(*row.owner), &outer);
  {
    Widget::Iterator inner(row.owner);
    // Two children are left. The inner iterator takes them over and goes on, while the outer one
    // loses its owner and has nothing more to visit.
    delete row.owner;
    EXPECT_EQ(outer.ownerWidget(), nullptr);
    EXPECT_FALSE(outer.hasNext());
    EXPECT_TRUE(inner.hasNext());
  }
}

}  // namespace
