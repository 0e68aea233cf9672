/*
 * Logs the calls made on a list delegate; the createView with a role stores it before going to the
 * base, and the position-only one writes it into its entry.
 */
#include "countingdelegate.h"

namespace vantor_kit {

namespace {

struct HintedWidget : Vantor::Widget {
  explicit HintedWidget(Vantor::Size s) { setSizeHint(s); }
};

}  // namespace

CountingDelegate::~CountingDelegate() {
  // The counter belongs to the test and must outlive the delegate.
  if (deaths != nullptr) ++*deaths;
}

Vantor::Widget* CountingDelegate::createView(std::size_t position, Role role) {
  lastRole = role;
  return ListDelegate::createView(position, role);
}

Vantor::Widget* CountingDelegate::createView(std::size_t position) {
  auto* w = new HintedWidget(hint);
  calls.push_back({"create", position, lastRole, w});
  // Cleared so that a later call arriving without a role is logged as R_Default, not with a stale
  // one.
  lastRole = R_Default;
  return w;
}

void CountingDelegate::removeView(Vantor::Widget* view, std::size_t position) {
  calls.push_back({"remove", position, R_Default, view});
  ListDelegate::removeView(view, position);
}

Vantor::Widget* CountingDelegate::update(Vantor::Widget* view, std::size_t position) {
  calls.push_back({"update", position, R_Default, view});
  // Keeps the view, as a delegate that recycles does.
  return view;
}

std::vector<DelegateCall> CountingDelegate::callsOf(const std::string& what) const {
  std::vector<DelegateCall> r;
  for (const DelegateCall& c : calls)
    if (c.what == what) r.push_back(c);
  return r;
}

}  // namespace vantor_kit
