#pragma once

#include <Vantor/system/vantorsignal.h>
#include <Vantor/ui/controls/listdelegate.h>
#include <Vantor/ui/sizepolicy.h>
#include <Vantor/ui/widget.h>

#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

namespace Vantor {

// A delegate over a container of items shown as controls of type Ctrl (a button by default) with
// the item's text. The container is referred to, not copied: it must outlive the delegate.
template <class T, class VT, class Ctrl>
class AbstractListDelegate : public ListDelegate {
 public:
  // The item view: a control that knows its index and reports its clicks with it.
  template <class C>
  class ListItem : public C {
   public:
    explicit ListItem(std::size_t id) : id(id) {}

    const std::size_t id;
    Signal<void(std::size_t, Widget*)> onClick;

   protected:
    void emitClick() override { onClick(id, this); }
  };

  explicit AbstractListDelegate(const VT& data) : data(data) {}

  std::size_t size() const override { return data.size(); }

  using ListDelegate::createView;
  Widget* createView(std::size_t position) override {
    auto* item = new ListItem<Ctrl>(position);
    item->onClick.bind(this, &AbstractListDelegate::implItemSelected);
    if (position < data.size()) {
      SizePolicy sp = item->sizePolicy();
      sp.typeH      = Preferred;
      sp.maxSize    = SizePolicy::maxWidgetSize();
      item->setSizePolicy(sp);
      item->setText(textOf(data[position]));
    }
    return item;
  }

  void removeView(Widget* view, std::size_t) override {
    if (view != nullptr) view->deleteLater();
  }

 protected:
  virtual std::string textOf(const T& item) const = 0;

  const VT& data;

 private:
  void implItemSelected(std::size_t id, Widget* view) {
    onItemSelected(id);
    onItemViewSelected(id, view);
  }
};

// A delegate over a vector of items; strings show themselves, numbers their decimal form.
template <class T, class Ctrl>
class ArrayListDelegate : public AbstractListDelegate<T, std::vector<T>, Ctrl> {
 public:
  explicit ArrayListDelegate(const std::vector<T>& data)
      : AbstractListDelegate<T, std::vector<T>, Ctrl>(data) {}

 protected:
  std::string textOf(const T& item) const override {
    if constexpr (std::is_convertible_v<const T&, std::string>)
      return std::string(item);
    else
      return std::to_string(item);
  }
};

}  // namespace Vantor
