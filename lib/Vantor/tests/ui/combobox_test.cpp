/*
 * Checks ComboBox alone, with direct calls, and inside a recording window where clicks open its
 * drop-down list. Opening runs a nested event loop inside the click, so the call returns only once
 * the list has closed. What happens while it is open is therefore queued beforehand as steps of a
 * ScriptedInput; the steps act or store what they see in locals, and the test compares after the
 * click. A Trace logs the combo box's two signals in one list, which makes their order part of
 * what is checked.
 */
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/system/application.h>
#include <Vantor/ui/controls/button.h>
#include <Vantor/ui/controls/combobox.h>
#include <Vantor/ui/controls/listview.h>
#include <Vantor/ui/event.h>
#include <vantor_kit/countingdelegate.h>
#include <vantor_kit/fakeclock.h>
#include <vantor_kit/recordingpaintdevice.h>
#include <vantor_kit/recordingwidget.h>
#include <vantor_kit/scriptedinput.h>
#include <vantor_kit/widgetfixtures.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../api/recordingwindowtest.h"
#include "widgetaccess.h"

namespace Vantor {

struct ComboBoxTestAccess {
  // While the list is open, child 0 of the overlay is the drop panel and child 0 of that panel is
  // the ListView, the path the tests below follow.
  static UiOverlay* overlay(ComboBox& c) { return c.overlay; }
  static ComboBox::ProxyDelegate* proxy(ComboBox& c) { return c.proxyDelegate; }
  static ListDelegate* delegate(ComboBox& c) { return c.delegate.get(); }
};

}  // namespace Vantor

using namespace Vantor;
using vantor_kit::RecordingWindow;
using vantor_kit::ScriptedInput;
using vantor_kit::SystemDispatch;

namespace {

// Makes the handler public, so wheel events can be passed in directly without a window or
// dispatcher.
struct TestCombo : ComboBox {
  using ComboBox::mouseWheelEvent;
};

// The combo box's signals in the order they came.
struct Trace {
  std::vector<std::string> log;
  void selected(std::size_t i) { log.push_back("item " + std::to_string(i)); }
  void changed(std::size_t i) { log.push_back("changed " + std::to_string(i)); }
  void listen(ComboBox& c) {
    // The signals hold this object's address, so a Trace must not move or die while the combo box
    // can still emit.
    c.onItemSelected.bind(this, &Trace::selected);
    c.onSelectionChanged.bind(this, &Trace::changed);
  }
};

const Button& view(ComboBox& c) {
  // Child 0 is the view of the selected item. The cast needs a combo box that has a delegate, and
  // one whose views are Buttons, as those made by setItems are.
  return static_cast<const Button&>(c.widget(0));
}

TEST(ComboBox, DefaultsAndTheViewOfTheSelectedString) {
  TestCombo c;
  EXPECT_EQ(c.margins(), Margin(0));
  EXPECT_EQ(c.sizeHint(), Size(27, 27));
  EXPECT_EQ(c.sizePolicy().typeH, Preferred);
  EXPECT_EQ(c.sizePolicy().typeV, Fixed);
  EXPECT_EQ(c.currentIndex(), 0u);
  EXPECT_EQ(c.widgetsCount(), 0u);
  c.updateView();  // no delegate: nothing
  c.invalidateView();
  MouseEvent e(0, 0, Event::ButtonNone, Event::M_NoModifier, -120, 0, Event::MouseWheel);
  // With no items there is nothing to step through, yet the event must still be accepted.
  c.mouseWheelEvent(e);
  EXPECT_TRUE(e.isAccepted());

  std::vector<std::string> items = {"red", "green", "blue"};
  c.setItems(items);
  items[0] = "changed after";  // the delegate keeps its own copy
  ASSERT_EQ(c.widgetsCount(), 1u);
  EXPECT_STREQ(view(c).text().c_str(), "red");
  EXPECT_EQ(view(c).buttonType(), Button::T_FlatButton);
  EXPECT_EQ(c.sizeHint(), view(c).sizeHint());

  Trace t;
  t.listen(c);
  const Widget* shown = &c.widget(0);
  c.setCurrentIndex(2);
  // Repeating the current index emits nothing, so the log keeps a single entry.
  c.setCurrentIndex(2);
  EXPECT_EQ(t.log, std::vector<std::string>{"changed 2"});
  EXPECT_EQ(&c.widget(0), shown);  // reused by update
  EXPECT_STREQ(view(c).text().c_str(), "blue");
  c.setCurrentIndex(7);  // beyond the items: emitted, no item read
  EXPECT_EQ(t.log, (std::vector<std::string>{"changed 2", "changed 7"}));
  // The view keeps the text of the last valid index, because an update for index 7 has no item to
  // show.
  EXPECT_STREQ(view(c).text().c_str(), "blue");
  c.invalidateView();  // a new view for an index past the end has no text
  EXPECT_NE(&c.widget(0), nullptr);
  EXPECT_TRUE(view(c).text().isEmpty());
}

TEST(ComboBox, WheelStepsWithinTheItemsAndIsAlwaysConsumed) {
  struct Case {
    std::size_t from;
    int delta;
    std::vector<std::string> log;
  };
  // A negative delta moves down the list and a positive one up: from 1, a delta of 120 selects 0.
  // A step reports the change, then the chosen item, then the change once more, all with the new
  // index. At either end, or with a delta of 0, nothing is emitted.
  const Case cases[] = {
      {0, -120, {"changed 1", "item 1", "changed 1"}},
      {1, 120, {"changed 0", "item 0", "changed 0"}},
      {2, -120, {}},  // down on the last item
      {0, 120, {}},   // up on item 0
      {1, 0, {}},
  };
  for (const Case& c : cases) {
    TestCombo box;
    box.setItems({"a", "b", "c"});
    // Done before the trace listens, so the change to the starting index is not logged.
    box.setCurrentIndex(c.from);
    Trace t;
    t.listen(box);
    MouseEvent e(0, 0, Event::ButtonNone, Event::M_NoModifier, c.delta, 0, Event::MouseWheel);
    box.mouseWheelEvent(e);
    EXPECT_TRUE(e.isAccepted());
    EXPECT_EQ(t.log, c.log) << c.from << " " << c.delta;
  }
}

TEST(ComboBox, PaintsItsBackgroundThroughTheStyle) {
  std::vector<vantor_kit::DrawCall> draws;
  vantor_kit::RecordingPaintDevice dev;
  TextureAtlas atlas;
  ComboBox c;
  c.setStyle(new vantor_kit::RecordingStyle(&draws));
  c.resize(80, 27);
  PaintEvent e(dev, atlas, 800, 600);
  WidgetTestAccess::paint(c, e);
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws[0].what, "combobox");
  EXPECT_EQ(draws[0].element, Style::E_Background);
  EXPECT_EQ(draws[0].rect, Rect(0, 0, 80, 27));
}

TEST(ComboBox, TheDropPanelPaintsAsAMenuBackground) {
  std::vector<vantor_kit::DrawCall> draws;
  vantor_kit::RecordingPaintDevice dev;
  TextureAtlas atlas;
  // Built on its own, without a combo box or a list inside, so the background is the only thing it
  // draws.
  ComboBox::DropPanel panel;
  panel.setStyle(new vantor_kit::RecordingStyle(&draws));
  panel.resize(50, 60);
  PaintEvent e(dev, atlas, 800, 600);
  WidgetTestAccess::paint(panel, e);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].what, "panel");
  EXPECT_EQ(draws[0].element, Style::E_MenuBackground);
  EXPECT_EQ(draws[0].rect, Rect(0, 0, 50, 60));
}

// A combo box of three items at (100, y) in a 1000 x 800 window. The drop-down list's items are
// 27 high with 2 between them.
struct ComboWindow : RecordingWindowTest {
  void SetUp() override {
    RecordingWindowTest::SetUp();
    // googletest still runs TearDown() after a skipped or failed SetUp(), and combo is then null.
    if (IsSkipped() || HasFatalFailure()) return;
    combo = &win->addWidget(new ComboBox());
    combo->setItems({"one", "two", "three"});
    combo->setGeometry(100, 100, 200, 30);
    trace.listen(*combo);
    // A list left open would keep the nested loop, and with it the test, from ending. This reports
    // the failure and presses at (5, 5), outside the panel, to close the list.
    script.onExhausted = [this] {
      ADD_FAILURE() << "the script ran out with the list still open";
      if (combo != nullptr && combo->isOpen()) SystemDispatch::press(*win, 5, 5);
    };
  }
  void TearDown() override {
    // The steps use win and combo, so the script is stopped before the base class begins its own
    // teardown.
    script.stop();
    RecordingWindowTest::TearDown();
  }
  // If the click opens the list, this returns only after the list has closed again.
  void click(int x, int y) {
    SystemDispatch::press(*win, x, y);
    SystemDispatch::release(*win, x, y);
  }
  // Geometry of the open drop-down panel in window coordinates.
  Rect panelRect() {
    UiOverlay* ov = ComboBoxTestAccess::overlay(*combo);
    // Without an open list the result is an empty rectangle, so a step that runs too early fails
    // its comparison and does not reach for a child that is not there.
    if (ov == nullptr || ov->widgetsCount() == 0) return Rect();
    return ov->widget(0).rect();
  }

  vantor_kit::FakeClock clock{700000};
  ComboBox* combo = nullptr;
  Trace trace;
  ScriptedInput script;
};

TEST_F(ComboWindow, AClickOpensTheListBelowAndAnItemClickSelectsIt) {
  Rect panel;
  std::vector<std::string> texts;
  std::vector<int> roles;
  script
      .then([&] {
        panel          = panelRect();
        ListView& list = static_cast<ListView&>(ComboBoxTestAccess::overlay(*combo)->widget(0).widget(0));
        for (std::size_t i = 0; i < list.centralWidget().widgetsCount(); ++i) {
          auto& b = static_cast<Button&>(list.centralWidget().widget(i));
          texts.push_back(b.text().c_str());
          roles.push_back(b.buttonType());
        }
      })
      .then([&] { click(150, 130 + 2 * 29 + 10); });  // the third item
  script.start();
  click(150, 115);  // the nested loop runs inside this click
  EXPECT_TRUE(script.finished());
  EXPECT_FALSE(combo->isOpen());
  // The panel starts at the combo box's lower edge, 100 + 30, and takes over its left side and
  // width. Three rows and two gaps make it 85 high.
  EXPECT_EQ(panel, Rect(100, 130, 200, 3 * 27 + 2 * 2));
  EXPECT_EQ(texts, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(roles, (std::vector<int>{Button::T_FlatButton, Button::T_FlatButton, Button::T_FlatButton}));
  EXPECT_EQ(trace.log, (std::vector<std::string>{"changed 2", "item 2", "changed 2"}));
  EXPECT_EQ(combo->currentIndex(), 2u);
  EXPECT_STREQ(view(*combo).text().c_str(), "three");
  // The window gets its input again.
  win->calls.clear();
  click(600, 600);
  EXPECT_EQ(win->callsOf("mouseDown").size(), 1u);
}

TEST_F(ComboWindow, ChoosingTheSelectedItemOrPressingOutsideClosesSilently) {
  for (bool outside : {false, true}) {
    script.then([&, outside] {
      if (outside)
        click(700, 700);
      else
        click(150, 130 + 10);  // item 0, already selected
    });
    script.start();
    click(150, 115);
    EXPECT_FALSE(combo->isOpen()) << outside;
    EXPECT_TRUE(trace.log.empty()) << outside;
    // Neither way of closing moves the index, so the second pass starts from the same state as the
    // first.
    EXPECT_EQ(combo->currentIndex(), 0u);
  }
}

TEST_F(ComboWindow, OpensAboveNearTheBottomEdgeAndIsAtLeastAsWideAsTheCombo) {
  // The combo box ends at 780 in a window 800 high. The 20 pixels below it cannot hold three rows,
  // so the panel's lower edge has to meet the combo box's top at 750.
  combo->setGeometry(50, 750, 20, 30);
  Rect panel;
  script.then([&] { panel = panelRect(); }).then([&] { click(900, 100); });
  script.start();
  click(55, 760);
  EXPECT_EQ(panel.y, 750 - panel.h);
  EXPECT_EQ(panel.x, 50);
  EXPECT_GE(panel.w, 20);
}

TEST_F(ComboWindow, WhileOpenTheDelegateSignalsReachTheList) {
  // Works on the test's own vector, unlike setItems, which copies. Names added while the list is
  // open can therefore show up in it.
  struct Names : ArrayListDelegate<std::string, Button> {
    explicit Names(std::vector<std::string>* v) : ArrayListDelegate(*v) {}
  };
  std::vector<std::string> names = {"a", "b"};
  combo->setDelegate(new Names(&names));
  std::size_t rows = 0, rowsAfterInvalidate = 0;
  script
      .then([&] {
        names.push_back("c");
        // The row counts are read right after each call, so the open list has to follow the
        // delegate's signals at once and not on a later turn of the loop.
        ComboBoxTestAccess::delegate(*combo)->updateView();
        ListView& list = static_cast<ListView&>(ComboBoxTestAccess::overlay(*combo)->widget(0).widget(0));
        rows           = list.centralWidget().widgetsCount();
        names.push_back("d");
        ComboBoxTestAccess::delegate(*combo)->invalidateView();
        rowsAfterInvalidate = list.centralWidget().widgetsCount();
      })
      .then([&] { click(900, 700); });
  script.start();
  click(150, 115);
  EXPECT_EQ(rows, 3u);
  EXPECT_EQ(rowsAfterInvalidate, 4u);
}

TEST_F(ComboWindow, TheClosedViewAndTheListItemsAskForTheirRoles) {
  auto* d = combo->setDelegate(new vantor_kit::CountingDelegate(3));
  // Setting the delegate creates the closed view straight away, for the current index 0 and with
  // the role of the view, not of a list item.
  ASSERT_EQ(d->calls.size(), 1u);
  EXPECT_EQ(d->calls[0].what, "create");
  EXPECT_EQ(d->calls[0].role, ListDelegate::R_ListBoxView);
  EXPECT_EQ(d->calls[0].position, 0u);
  d->calls.clear();
  // The counting delegate's views do not click: the list is opened the way a click on the view
  // would, through the delegate's signal.
  script.then([&] {}).then([&] { click(900, 700); });
  script.start();
  // Blocks like a click: the nested loop runs in here until the second step clicks outside the
  // panel.
  d->onItemViewSelected(0, &combo->widget(0));
  const std::vector<vantor_kit::DelegateCall> made = d->callsOf("create");
  ASSERT_EQ(made.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(made[i].position, i);
    EXPECT_EQ(made[i].role, ListDelegate::R_ListBoxItem);
  }
  EXPECT_FALSE(combo->isOpen());
  EXPECT_TRUE(trace.log.empty());
  // The list's views go with the overlay; the delegate is not asked to remove them.
  EXPECT_EQ(d->callsOf("remove").size(), 0u);
}

// End to end through the X server: real pointer clicks open the list and choose an item.
TEST_F(ComboWindow, RealClicksOpenTheListAndChooseAnItem) {
  script.limit    = 5000;
  script.patience = std::chrono::seconds(10);
  // Real input arrives with a delay, so this waits for the list to be open and does not count on a
  // fixed number of loop turns. The target y = 169 lies in the second row, which spans 159 to 186.
  script.when([&] { return combo->isOpen(); },
              [&] {
                driver->movePointer(win->nativeHandle(), 150, 130 + 29 + 10);
                driver->button(1, true);
                driver->button(1, false);
              });
  script.start();
  driver->movePointer(win->nativeHandle(), 150, 115);
  driver->button(1, true);
  driver->button(1, false);
  // The server delivers the clicks later, so the test keeps handling events until a signal is
  // logged or 20 seconds pass.
  EXPECT_TRUE(driver->pumpUntil([&] { return !trace.log.empty(); }, std::chrono::seconds(20)));
  EXPECT_EQ(trace.log, (std::vector<std::string>{"changed 1", "item 1", "changed 1"}));
  EXPECT_FALSE(combo->isOpen());
}

// The list closes from inside the clicked item's own click: the item, its list and the overlay must
// outlive that click (ASan reports the use after free otherwise).
TEST_F(ComboWindow, AnItemClickDoesNotFreeTheItemUnderItself) {
  std::vector<std::size_t> seen;
  struct Watch {
    std::vector<std::size_t>* seen;
    ComboBox* c;
    void on(std::size_t i) {
      seen->push_back(i);
      // Runs while the click on an item of the old delegate is still being handled, so the objects
      // up the call stack must survive their replacement.
      c->setItems({"x", "y", "z", "w"});  // and the handler replaces the whole delegate
    }
  } watch{&seen, combo};
  combo->onItemSelected.bind(&watch, &Watch::on);
  script.then([&] { click(150, 130 + 29 + 10); });
  script.start();
  click(150, 115);
  EXPECT_EQ(seen, std::vector<std::size_t>{1});
  // The index stays at 1 when the items are replaced, so the view shows the second of the new
  // strings.
  EXPECT_STREQ(view(*combo).text().c_str(), "y");
}

TEST_F(ComboWindow, DestroyingTheComboWhileItsListIsOpenEndsTheLoop) {
  bool ran = false;
  script.then([&] {
    ran = true;
    // The click that opened the list is still on the call stack, inside the combo box's own code.
    // The nested loop must notice the deletion and return without touching the combo box again.
    delete combo;
    combo = nullptr;
  });
  // No step closes the list here, as the deletion itself has to end the loop, so the handler that
  // reports an unfinished script is taken off.
  script.onExhausted = nullptr;
  script.start();
  click(150, 115);
  EXPECT_TRUE(ran);
  win->calls.clear();
  click(600, 600);  // no overlay is left to take it
  EXPECT_EQ(win->callsOf("mouseDown").size(), 1u);
}

}  // namespace
