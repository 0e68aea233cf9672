/*
 * Shows one view made by the delegate for the selected index, and lists all items in an overlay
 * when that view is clicked. Clicks on the closed view and on list items arrive through the same
 * delegate signal; whether an overlay is recorded decides between opening and choosing. Opening
 * runs a nested event loop that ends when the list closes, the combo box dies or the application
 * stops. Closing only detaches the overlay, and the function that opened it deletes it after the
 * loop.
 */
#include "combobox.h"

#include <Vantor/2d/painter.h>
#include <Vantor/system/application.h>
#include <Vantor/system/systemapi.h>
#include <Vantor/ui/controls/listview.h>
#include <Vantor/ui/event.h>
#include <Vantor/ui/style.h>

#include <algorithm>

namespace Vantor {

// Lives on the stack of openList, so it can still be read after the combo box has been destroyed
// during the loop.
struct ComboBox::OpenScope {
  bool comboAlive = true;
};

ComboBox::ComboBox() {
  setMargins(Margin(0));
  const int side = style().metrics().buttonSize;
  setSizeHint(Size(side, side));
  setSizePolicy(Preferred, Fixed);
  setLayout(Horizontal);
}

ComboBox::~ComboBox() {
  if (openScope != nullptr) openScope->comboAlive = false;
  // The open list's opener destroys the overlay once its loop has ended; it must not reach back.
  if (overlay != nullptr) overlay->owner = nullptr;
  // Must follow the clearing of the owner, since closing forgets the overlay pointer. The child
  // views then go while the delegate still exists.
  closeList();
  if (delegate) disconnect(*delegate);
  removeAllWidgets();
}

void ComboBox::connect(ListDelegate& d) {
  d.onItemViewSelected.bind(this, &ComboBox::implItemViewSelected);
  d.invalidateView.bind(this, &ComboBox::implInvalidateView);
  d.updateView.bind(this, &ComboBox::implUpdateView);
}

void ComboBox::disconnect(ListDelegate& d) {
  d.onItemViewSelected.ubind(this, &ComboBox::implItemViewSelected);
  d.invalidateView.ubind(this, &ComboBox::implInvalidateView);
  d.updateView.ubind(this, &ComboBox::implUpdateView);
}

void ComboBox::setItems(const std::vector<std::string>& items) {
  implSetDelegate(new DefaultDelegate<std::string>(items));
}

// Takes ownership. Passing the current delegate changes nothing, and null leaves the combo box
// without a delegate or view.
void ComboBox::implSetDelegate(ListDelegate* d) {
  if (d == delegate.get()) return;
  // The open list shows the old delegate's views: it goes first.
  closeList();
  if (delegate) {
    removeDelegate();
    delegate.reset();
  }
  delegate.reset(d);
  if (!delegate) return;
  connect(*delegate);
  updateView();
}

void ComboBox::removeDelegate() {
  if (!delegate) return;
  closeList();
  removeAllWidgets();
  disconnect(*delegate);
}

// A change made by the program emits onSelectionChanged but not onItemSelected. The index is not
// checked against the delegate's size.
void ComboBox::setCurrentIndex(std::size_t id) {
  if (id == selectedId) return;
  selectedId = id;
  onSelectionChanged(id);
  updateView();
}

void ComboBox::setView(Widget* view) {
  if (view == nullptr) return;
  setSizeHint(view->sizeHint());
  addWidget(view);
}

void ComboBox::updateView() {
  if (!delegate) return;
  if (widgetsCount() == 0) {
    setView(delegate->createView(selectedId, ListDelegate::R_ListBoxView));
  } else {
    // The view is taken out first because the delegate may return a different widget; whichever
    // comes back is added again and sets the size hint.
    Widget* child = takeWidget(&widget(0));
    setView(delegate->update(child, selectedId));
  }
  if (proxyDelegate != nullptr) proxyDelegate->updateView();
}

void ComboBox::invalidateView() {
  if (!delegate) return;
  if (widgetsCount() > 0) delegate->removeView(takeWidget(&widget(0)), selectedId);
  setView(delegate->createView(selectedId, ListDelegate::R_ListBoxView));
  if (proxyDelegate != nullptr) proxyDelegate->invalidateView();
}

void ComboBox::implUpdateView() {
  updateView();
}

void ComboBox::implInvalidateView() {
  invalidateView();
}

void ComboBox::implSelect(std::size_t id) {
  // Choosing the current item again sends nothing. This also stops a second report of the same
  // pick, as the list and the delegate are both bound to lead here.
  if (id == selectedId) return;
  selectedId = id;
  onSelectionChanged(id);
  updateView();
  onItemSelected(id);
  onSelectionChanged(id);
}

void ComboBox::implItemViewSelected(std::size_t id, Widget*) {
  if (overlay == nullptr) {
    openList();
    return;
  }
  // Closing first means that selection handlers already see isOpen() as false.
  closeList();
  implSelect(id);
}

void ComboBox::openList() {
  if (overlay != nullptr || !delegate) return;
  auto* ov = new Overlay(this);
  overlay  = ov;

  auto* panel = new DropPanel();
  panel->setLayout(Horizontal);
  panel->setMargins(Margin(0));
  auto* list    = new ListView(Vertical);
  proxyDelegate = list->setDelegate(new ProxyDelegate(*delegate));
  list->onItemSelected.bind(this, &ComboBox::implSelect);
  panel->addWidget(list);
  Size sz = list->centralWidget().sizeHint();
  panel->resize(sz);
  ov->addWidget(panel);

  const Point p     = mapToRoot(Point(0, 0));
  const Widget* top = this;
  while (top->owner() != nullptr) top = top->owner();
  // The list opens below if it ends above the window's bottom edge, otherwise above. At y 500 with
  // height 30 and a panel of 100, a window of 700 gives y 530, one of 600 gives 400.
  const int y = p.y + h() + panel->h() < top->h() ? p.y + h() : p.y - panel->h();
  panel->setGeometry(p.x, y, std::max(w(), panel->w()), panel->h());

  SystemApi::addOverlay(ov);
  // The flag is tested before any member in the loop and after it, since a dead combo box has no
  // members to read.
  OpenScope scope;
  openScope = &scope;
  while (scope.comboAlive && overlay == ov && Application::isRunning()) Application::processEvents();
  if (scope.comboAlive) {
    openScope = nullptr;
    // Still open here only if the application stopped running.
    if (overlay == ov) closeList();
  }
  // Only now, with the dispatch that closed the list finished, do its widgets go.
  delete ov;
}

void ComboBox::closeList() {
  if (overlay == nullptr) return;
  Overlay* ov = overlay;
  // Off dispatch and off the screen at once; the clicked item may still be running its handler,
  // so the opener destroys the overlay after its loop.
  ov->updateWindow();
  SystemApi::takeOverlay(ov);
  ov->setVisible(false);
  // Clearing this pointer is what ends the loop in openList.
  overlay       = nullptr;
  proxyDelegate = nullptr;
}

void ComboBox::paintEvent(PaintEvent& e) {
  Painter p(e, Painter::Preserve);
  style().draw(p, this, Style::E_Background, state(), Rect(0, 0, w(), h()), Style::Extra(*this));
}

void ComboBox::mouseWheelEvent(MouseEvent& e) {
  e.accept();
  if (!delegate || delegate->size() == 0) return;
  std::size_t id = selectedId;
  if (e.delta < 0)
    id = selectedId + 1;
  else if (e.delta > 0) {
    // The index is unsigned, so stepping back from 0 would wrap around. At the other end, item 2
    // of 3 would step to 3 and is refused by the size check.
    if (selectedId == 0) return;
    id = selectedId - 1;
  }
  if (id >= delegate->size()) return;
  implSelect(id);
}

// The base keeps a reference, so it must get the member and not the parameter of the same name,
// which belongs to the caller. Binding to the member before it is constructed is fine because the
// base constructor does not read it.
ComboBox::DefaultDelegate<std::string>::DefaultDelegate(const std::vector<std::string>& items)
    : ArrayListDelegate<std::string, Button>(this->items), items(items) {}

Widget* ComboBox::DefaultDelegate<std::string>::createView(std::size_t position) {
  Widget* v = ArrayListDelegate<std::string, Button>::createView(position);
  // The cast holds because the base creates a ListItem derived from Button.
  static_cast<Button*>(v)->setButtonType(Button::T_FlatButton);
  return v;
}

Widget* ComboBox::DefaultDelegate<std::string>::createView(std::size_t position, Role) {
  return createView(position);
}

Widget* ComboBox::DefaultDelegate<std::string>::update(Widget* view, std::size_t position) {
  auto* b = dynamic_cast<Button*>(view);
  if (b == nullptr) return ListDelegate::update(view, position);
  if (position < items.size()) b->setText(items[position]);
  return view;
}

ComboBox::Overlay::~Overlay() {
  // Matters only when the overlay dies while still recorded as open; after closeList the pointers
  // no longer match.
  if (owner != nullptr && owner->overlay == this) {
    owner->overlay       = nullptr;
    owner->proxyDelegate = nullptr;
  }
}

void ComboBox::Overlay::mouseDownEvent(MouseEvent&) {
  // Reached only by presses the panel did not take: outside the list.
  if (owner != nullptr) owner->closeList();
}

void ComboBox::DropPanel::paintEvent(PaintEvent& e) {
  Painter p(e, Painter::Preserve);
  style().draw(p, this, Style::E_MenuBackground, state(), Rect(0, 0, w(), h()), Style::Extra(*this));
}

}  // namespace Vantor
