#pragma once

#include <Vantor/system/vantorsignal.h>
#include <Vantor/ui/controls/listdelegate.h>
#include <Vantor/ui/controls/scrollwidget.h>
#include <Vantor/ui/widget.h>
#include <Vantor/utility/export.h>

#include <cstddef>
#include <memory>

namespace Vantor {

// Shows one view per item of its delegate in a scroll widget and keeps the views in step with the
// delegate's signals. The list view owns its delegate.
class VANTOR_API ListView : public Widget {
 public:
  explicit ListView(Orientation ori = Vertical);
  ~ListView() override;

  Signal<void(std::size_t)> onItemSelected;
  Signal<void()> onItemListChanged;

  template <class T>
  T* setDelegate(T* d) {
    implSetDelegate(d);
    return d;
  }
  void implSetDelegate(ListDelegate* d);
  // Drops the views and the connections; the delegate stays owned by the list view.
  void removeDelegate();
  ListDelegate* currentDelegate() const { return delegate.get(); }

  void updateView();
  void invalidateView();

  void setDefaultItemRole(ListDelegate::Role r);
  ListDelegate::Role defaultItemRole() const { return defaultRole; }

  Widget& centralWidget() { return sc.centralWidget(); }
  void setLayout(Orientation ori) { sc.setLayout(ori); }
  ScrollWidget& scrollWidget() { return sc; }

 private:
  ScrollWidget sc;
  std::unique_ptr<ListDelegate> delegate;
  ListDelegate::Role defaultRole = ListDelegate::R_ListItem;

  void connect(ListDelegate& d);
  void disconnect(ListDelegate& d);
  void implUpdateView();
  void implInvalidateView();
};

}  // namespace Vantor
