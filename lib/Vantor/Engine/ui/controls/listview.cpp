/*
 * Keeps the child widgets of a scroll widget in step with a delegate's items. The delegate's
 * signals lead to updateView, which trims, refreshes and appends views, or to invalidateView,
 * which removes them all and lets updateView build them again.
 */
#include "listview.h"

#include <algorithm>

namespace Vantor {

namespace {

// Suspends the scroll widget's layout passes while the item views change, and runs one at the end:
// a pass per inserted view would make a long list quadratic.
struct LayoutBatch {
  // The earlier value is restored instead of false, so a batch inside another one does not end the
  // outer one.
  explicit LayoutBatch(bool& busy) : busy(busy), was(busy) { busy = true; }
  ~LayoutBatch() { busy = was; }
  bool& busy;
  bool was;
};

}  // namespace

ListView::ListView(Orientation ori) : sc(ori) {
  sc.scrollAfterEndV(true);
  sc.setMargins(Margin(0));
  addWidget(&sc);
  setSizePolicy(Preferred);
  Widget::setLayout(Vertical);
}

ListView::~ListView() {
  if (delegate) disconnect(*delegate);
  delegate.reset();
  // sc is a member and dies before the Widget base does, so it must leave the child list first.
  takeWidget(&sc);
}

void ListView::connect(ListDelegate& d) {
  using Sel = Signal<void(std::size_t)>;
  d.onItemSelected.bind(&onItemSelected, &Sel::operator());
  d.invalidateView.bind(this, &ListView::implInvalidateView);
  d.updateView.bind(this, &ListView::implUpdateView);
}

void ListView::disconnect(ListDelegate& d) {
  using Sel = Signal<void(std::size_t)>;
  d.onItemSelected.ubind(&onItemSelected, &Sel::operator());
  d.invalidateView.ubind(this, &ListView::implInvalidateView);
  d.updateView.ubind(this, &ListView::implUpdateView);
}

void ListView::implSetDelegate(ListDelegate* d) {
  // Setting the current delegate again must do nothing: it would be deleted below and then stored
  // as a dangling pointer.
  if (d == delegate.get()) return;
  if (delegate) {
    removeDelegate();
    delegate.reset();
  }
  delegate.reset(d);
  if (!delegate) return;
  connect(*delegate);
  updateView();
}

void ListView::removeDelegate() {
  if (!delegate) return;
  sc.centralWidget().removeAllWidgets();
  disconnect(*delegate);
}

void ListView::implUpdateView() {
  updateView();
}

void ListView::implInvalidateView() {
  invalidateView();
}

void ListView::updateView() {
  if (!delegate) return;
  ScrollWidget::Central& c = sc.cen;
  {
    LayoutBatch batch(sc.layoutBusy);
    const std::size_t n = delegate->size();
    std::size_t k       = c.widgetsCount();
    // Surplus views go from the back, so the remaining indices stay valid. With 5 views and 3
    // items, views 4 and 3 go and 0 to 2 are updated; with 2 views and 4 items, 2 and 3 are
    // created further down.
    while (k > n) {
      --k;
      Widget* v = c.takeWidget(&c.widget(k));
      delegate->removeView(v, k);
    }
    for (std::size_t i = 0; i < std::min(k, n) && i < c.widgetsCount(); ++i) {
      Widget* v = c.takeWidget(&c.widget(i));
      Widget* r = delegate->update(v, i);
      if (r != nullptr) c.implAddWidget(r, std::min(i, c.widgetsCount()));
    }
    for (std::size_t i = k; i < n; ++i) {
      Widget* v = delegate->createView(i, defaultRole);
      if (v != nullptr) c.implAddWidget(v, c.widgetsCount());
    }
  }
  sc.recalcLayout();
  onItemListChanged();
}

void ListView::invalidateView() {
  if (!delegate) return;
  ScrollWidget::Central& c = sc.cen;
  {
    LayoutBatch batch(sc.layoutBusy);
    for (std::size_t i = c.widgetsCount(); i > 0; --i) {
      Widget* v = c.takeWidget(&c.widget(i - 1));
      delegate->removeView(v, i - 1);
    }
  }
  updateView();
  onItemListChanged();
}

void ListView::setDefaultItemRole(ListDelegate::Role r) {
  if (r == defaultRole) return;
  defaultRole = r;
  // Existing views were made for the old role, and update passes no role to the delegate, so they
  // are all rebuilt.
  invalidateView();
}

}  // namespace Vantor
