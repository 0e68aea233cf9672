#include <Vantor/ui/widget.h>

namespace Vantor {
namespace {

constexpr std::size_t beforeFirst = std::size_t(-1);

}  // namespace

Widget::Iterator::Iterator(Widget* owner) : owner(owner), nodes(&owner->wx), outer(owner->iterator) {
  owner->iterator = this;
}

Widget::Iterator::~Iterator() {
  if (owner != nullptr) owner->iterator = outer;
  // The children of an owner that died during the loop: nobody else deletes them. One a handler
  // gave a new owner stays there; one marked by deleteLater goes with its last holder.
  for (const std::shared_ptr<Ref>& r : adopted) {
    Widget* w = r->widget;
    if (w != nullptr && !r->deleteLaterHint && w->ow == nullptr) delete w;
  }
}

std::size_t Widget::Iterator::size() const {
  return nodes->size();
}

bool Widget::Iterator::hasNext() const {
  return id < size();
}

bool Widget::Iterator::hasPrev() const {
  return id != beforeFirst;
}

void Widget::Iterator::next() {
  ++id;
}

void Widget::Iterator::prev() {
  if (id != beforeFirst) --id;
}

void Widget::Iterator::moveToEnd() {
  id = size() - 1;
}

Widget* Widget::Iterator::get() {
  if (id >= size())
    getPtr = nullptr;
  else if (owner != nullptr)
    getPtr = (*nodes)[id];
  else
    getPtr = id < adopted.size() ? adopted[id]->widget : nullptr;
  return getPtr;
}

void Widget::Iterator::onDelete() {
  deleteLater.swap(owner->wx);
  nodes = &deleteLater;
  adopted.reserve(deleteLater.size());
  for (Widget* c : deleteLater) {
    adopted.push_back(c->selfReference());
    // Handlers in the loop must not reach the destroyed owner through its former children.
    c->ow = nullptr;
  }
  owner = nullptr;
  for (Iterator* i = outer; i != nullptr; i = i->outer) {
    i->owner  = nullptr;
    i->nodes  = &i->deleteLater;
    i->getPtr = nullptr;
  }
}

void Widget::Iterator::onDelete(std::size_t index, Widget* w) {
  for (Iterator* i = this; i != nullptr; i = i->outer) {
    if (i->id != beforeFirst && i->id >= index) --i->id;
    if (i->getPtr == w) i->getPtr = nullptr;
  }
}

}  // namespace Vantor
