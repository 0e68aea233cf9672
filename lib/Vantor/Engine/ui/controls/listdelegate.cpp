/*
 * Default view handling for list delegates: a requested role is dropped, removal defers the
 * deletion, and an update replaces the old view with a new one.
 */
#include "listdelegate.h"

#include <Vantor/ui/widget.h>

namespace Vantor {

ListDelegate::ListDelegate() = default;

ListDelegate::~ListDelegate() = default;

Widget* ListDelegate::createView(std::size_t position, Role) {
  return createView(position);
}

void ListDelegate::removeView(Widget* view, std::size_t) {
  if (view != nullptr) view->deleteLater();
}

Widget* ListDelegate::update(Widget* view, std::size_t position) {
  removeView(view, position);
  return createView(position, R_Default);
}

}  // namespace Vantor
