#pragma once

#include <Vantor/system/vantorsignal.h>
#include <Vantor/ui/controls/abstractlistdelegate.h>
#include <Vantor/ui/controls/button.h>
#include <Vantor/ui/controls/listdelegate.h>
#include <Vantor/ui/panel.h>
#include <Vantor/ui/uioverlay.h>
#include <Vantor/ui/widget.h>
#include <Vantor/utility/export.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace Vantor {

// Shows the view of the selected item and, on a click, a drop-down list of every item on an overlay
// over the whole window, run modally. The combo box owns its delegate.
class VANTOR_API ComboBox : public Widget {
 public:
  template <class T>
  class DefaultDelegate;
  class ProxyDelegate;
  class Overlay;
  class DropPanel;

  ComboBox();
  ~ComboBox() override;

  Signal<void(std::size_t)> onItemSelected;
  Signal<void(std::size_t)> onSelectionChanged;

  void setItems(const std::vector<std::string>& items);

  template <class T>
  T* setDelegate(T* d) {
    implSetDelegate(d);
    return d;
  }
  void implSetDelegate(ListDelegate* d);
  void removeDelegate();

  void setCurrentIndex(std::size_t id);
  std::size_t currentIndex() const { return selectedId; }

  void updateView();
  void invalidateView();

  // Whether the drop-down list is open.
  bool isOpen() const { return overlay != nullptr; }

 protected:
  void paintEvent(PaintEvent& e) override;
  void mouseWheelEvent(MouseEvent& e) override;

 private:
  struct OpenScope;

  std::size_t selectedId = 0;
  Overlay* overlay       = nullptr;
  std::unique_ptr<ListDelegate> delegate;
  ProxyDelegate* proxyDelegate = nullptr;
  // Of a running drop-down loop: told when the combo box dies under it.
  OpenScope* openScope = nullptr;

  void connect(ListDelegate& d);
  void disconnect(ListDelegate& d);
  void implItemViewSelected(std::size_t id, Widget* view);
  void implSelect(std::size_t id);
  void implUpdateView();
  void implInvalidateView();
  void setView(Widget* view);
  void openList();
  void closeList();

  friend class Overlay;
  friend struct ComboBoxTestAccess;
};

// Strings shown as flat buttons; it keeps its own copy of them.
template <>
class VANTOR_API ComboBox::DefaultDelegate<std::string> : public ArrayListDelegate<std::string, Button> {
 public:
  explicit DefaultDelegate(const std::vector<std::string>& items);

  std::size_t size() const override { return items.size(); }
  Widget* createView(std::size_t position) override;
  Widget* createView(std::size_t position, Role role) override;
  // A button is reused with the text of its new position.
  Widget* update(Widget* view, std::size_t position) override;

  const std::vector<std::string> items;
};

// Hands the combo box's delegate to the drop-down list, asking for drop-down item views.
class VANTOR_API ComboBox::ProxyDelegate : public ListDelegate {
 public:
  explicit ProxyDelegate(ListDelegate& owner) : owner(owner) {}

  std::size_t size() const override { return owner.size(); }
  using ListDelegate::createView;
  Widget* createView(std::size_t position) override { return owner.createView(position, R_ListBoxItem); }
  void removeView(Widget* view, std::size_t position) override { owner.removeView(view, position); }
  Widget* update(Widget* view, std::size_t position) override { return owner.update(view, position); }

  ListDelegate& owner;
};

class VANTOR_API ComboBox::Overlay : public UiOverlay {
 public:
  explicit Overlay(ComboBox* owner) : owner(owner) {}
  ~Overlay() override;

  ComboBox* owner;

 protected:
  void mouseDownEvent(MouseEvent& e) override;
};

class VANTOR_API ComboBox::DropPanel : public Panel {
 protected:
  void paintEvent(PaintEvent& e) override;
};

}  // namespace Vantor
