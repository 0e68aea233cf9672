/*
 * Opens a tree of items as panels on an overlay and runs a nested event loop until the menu ends.
 * exec numbers the tree by depth and builds the root panel through createDropList, createItems and
 * createItem; entering an item button then leads to openSubMenu, which replaces the panels from
 * that depth on. panels[i] belongs to depth i, and the overlay places the panels in this order
 * because each position builds on the one before. A click clears running and a press on the
 * overlay retires it; either ends the loop.
 */
#include "menu.h"

#include <Vantor/2d/painter.h>
#include <Vantor/system/application.h>
#include <Vantor/system/systemapi.h>
#include <Vantor/ui/controls/listview.h>
#include <Vantor/ui/event.h>
#include <Vantor/ui/style.h>
#include <Vantor/utility/textcodec.h>

#include <algorithm>
#include <stdexcept>

namespace Vantor {

// Lives on the stack of a running exec, so the flag can still be read after the menu itself is
// gone.
struct Menu::ExecScope {
  bool menuAlive = true;
};

Menu::Declarator::Declarator()                                       = default;
Menu::Declarator::Declarator(Declarator&&) noexcept                  = default;
Menu::Declarator& Menu::Declarator::operator=(Declarator&&) noexcept = default;
Menu::Declarator::~Declarator()                                      = default;

Menu::Declarator& Menu::Declarator::operator[](Declarator&& sub) {
  if (items.empty()) throw std::logic_error("a sub-menu needs an item to belong to");
  items.back().items = std::move(sub);
  return *this;
}

// Takes what a chain of item(...) calls returns, which is an lvalue. The argument is moved from
// and gives up its items.
Menu::Declarator& Menu::Declarator::operator[](Declarator& sub) {
  return (*this)[std::move(sub)];
}

Menu::Declarator& Menu::Declarator::bind(Item& it) {
  items.push_back(std::move(it));
  return *this;
}

Menu::Item::Item()                                 = default;
Menu::Item::Item(Item&&) noexcept                  = default;
Menu::Item& Menu::Item::operator=(Item&&) noexcept = default;
Menu::Item::~Item()                                = default;

void Menu::assign(std::string& s, const char* v) {
  // A null pointer becomes an empty text, since a std::string must not be assigned from null.
  s = v == nullptr ? "" : v;
}

void Menu::assign(std::string& s, const char16_t* v) {
  s = v == nullptr ? std::string() : TextCodec::toUtf8(v);
}

void Menu::assign(std::string& s, const std::string& v) {
  s = v;
}

void Menu::assign(std::string& s, const std::u16string& v) {
  s = TextCodec::toUtf8(std::u16string_view(v));
}

Menu::Menu(Declarator&& decl) : decl(std::move(decl)) {}

Menu::~Menu() {
  for (ExecScope* s : scopes) s->menuAlive = false;
  if (overlay != nullptr) retire(overlay);
}

// The root gets 0, the sub-menu of a root item 1, and so on. Items without a sub-menu have their
// empty declarator numbered too, because openSubMenu uses the level to close deeper panels when
// such an item is entered.
void Menu::number(Declarator& d, std::size_t level) {
  d.level = level;
  for (Item& it : d.items) number(it.items, level + 1);
}

void Menu::retire(Overlay* ov) {
  if (ov == nullptr) return;
  // The panels are children of the overlay and go with it, so their pointers are cleared here. An
  // overlay that a newer exec has already replaced leaves the menu's state alone.
  if (overlay == ov) {
    overlay = nullptr;
    for (MPanel& p : panels) p.widget = nullptr;
  }
  // Cuts the way back to the menu, which may be destroyed before the deferred deletion happens.
  ov->menu = nullptr;
  ov->updateWindow();
  SystemApi::takeOverlay(ov);
  ov->setVisible(false);
  ov->deleteLater();
}

int Menu::exec(Widget& owner) {
  return exec(owner, Point(0, owner.h()), true);
}

int Menu::exec(Widget& owner, const Point& pos, bool alignWidthToOwner) {
  // A handler may call exec again while the menu is open. The earlier overlay is retired, and the
  // outer loop ends because overlay no longer equals its ov.
  if (overlay != nullptr) retire(overlay);
  running  = true;
  auto* ov = new Overlay(&owner, this);
  ov->setStyle(&owner.style());
  SystemApi::addOverlay(ov);
  overlay = ov;
  number(decl, 0);

  Widget* box = createDropList(owner, alignWidthToOwner, decl.items);
  if (box == nullptr) {
    retire(ov);
    return -1;
  }
  panels.resize(1);
  panels[0] = MPanel{box, pos};
  ov->addWidget(box);
  box->setFocus(true);
  ov->invalidatePos();

  ExecScope scope;
  scopes.push_back(&scope);
  // menuAlive is tested first because the other two conditions read members of the menu, which may
  // be destroyed during processEvents.
  while (scope.menuAlive && overlay == ov && running) {
    if (!Application::isRunning()) break;
    Application::processEvents();
  }
  // A destroyed menu took its overlay with it: nothing of it may be touched now.
  if (!scope.menuAlive) return 0;
  scopes.erase(std::find(scopes.begin(), scopes.end(), &scope));
  // After close() or an application stop the overlay is still up and is retired here; a press on
  // the overlay has already done so.
  if (overlay == ov) retire(ov);
  return 0;
}

void Menu::close() {
  // Only lowers the flag. The panels stay until the loop in exec sees it, so the buttons outlive
  // the click that is being handled.
  running = false;
}

Widget* Menu::createDropList(Widget& owner, bool alignWidthToOwner, const std::vector<Item>& items) {
  Widget* list = createItems(items);
  if (list == nullptr) return nullptr;
  // The width is the largest of the list, minW and, when aligned, the owner: a list of 120 with
  // minW 150 and an owner of 200 gives 200, or 150 without alignment.
  Size sz(std::max(list->w(), minW), list->h());
  auto* panel = new MenuPanel();
  panel->setMargins(Margin(0));
  const Margin& m = panel->margins();
  sz.w += m.left + m.right;
  sz.h += m.top + m.bottom;
  if (alignWidthToOwner) sz.w = std::max(sz.w, owner.w());
  panel->setSize(sz);
  panel->addWidget(list);
  panel->setLayout(Horizontal);
  return panel;
}

Widget* Menu::createItems(const std::vector<Item>& items) {
  auto* list = new ListView(Vertical);
  list->implSetDelegate(new Delegate(*this, items));
  // createDropList reads the list's actual width and height, so the list is given its content size
  // before it is returned.
  list->resize(list->centralWidget().sizeHint());
  return list;
}

Widget* Menu::createItem(const Item& item) {
  auto* b = new ItemButton(item.items);
  b->setText(item.text);
  b->setExtraText(item.text2);
  b->setIcon(item.icon);
  // A click goes to the item's own signal and to close, so an item without a handler, or one with
  // a sub-menu, ends the menu as well. The signal is bound by address, hence the tree has to stay
  // in place.
  b->onClick.bind(&item.activated, &Signal<void()>::operator());
  b->onClick.bind(this, &Menu::close);
  b->onMouseEnter.bind(this, &Menu::openSubMenu);
  return b;
}

void Menu::openSubMenu(const Declarator& d, Widget& owner) {
  const std::size_t L = d.level;
  if (panels.size() < L + 1) panels.resize(L + 1);
  // Closes the panels from depth L on and keeps the shallower ones. With panels 0, 1 and 2 open,
  // entering an item of the root panel (L = 1) closes 1 and 2, even if that item has no sub-menu
  // to open.
  for (std::size_t i = L; i < panels.size(); ++i) {
    if (panels[i].widget == nullptr) continue;
    Widget* w        = panels[i].widget;
    panels[i].widget = nullptr;
    w->deleteLater();
  }
  if (overlay == nullptr || d.items.empty()) return;
  Widget* box = createDropList(*overlay->owner, false, d.items);
  if (box == nullptr) return;
  box->setEnabled(owner.isEnabled());
  Point pos(owner.w(), 0);
  // Relative to the parent panel: at its right edge, level with the entered item.
  if (L > 0 && panels[L - 1].widget != nullptr) pos = Point(panels[L - 1].widget->w(), owner.y());
  panels[L] = MPanel{box, pos};
  overlay->addWidget(box);
  box->setFocus(true);
  overlay->invalidatePos();
}

void Menu::setupMenuPanel(Widget& box) {
  if (overlay == nullptr) return;
  const int W = overlay->w(), H = overlay->h();
  // Size comes before position: once the box fits, moving it back from the bottom or right edge
  // cannot push it past the top or left. In an overlay 800 wide, a box of 200 at x = 700 moves to
  // 600.
  if (box.w() > W) box.resize(W, box.h());
  if (box.h() > H) box.resize(box.w(), H);
  if (box.y() + box.h() > H) box.setPosition(box.x(), H - box.h());
  if (box.x() + box.w() > W) box.setPosition(W - box.w(), box.y());
  if (box.x() < 0) box.setPosition(0, box.y());
  if (box.y() < 0) box.setPosition(box.x(), 0);
  box.setFocus(true);
}

void Menu::invalidatePos() {
  if (overlay != nullptr) overlay->invalidatePos();
}

Menu::Overlay::~Overlay() {
  // Reached with menu still set when the overlay is destroyed without retire. Clearing the menu's
  // pointers ends the loop in exec and keeps it from retiring a dead overlay.
  if (menu != nullptr && menu->overlay == this) {
    menu->overlay = nullptr;
    for (MPanel& p : menu->panels) p.widget = nullptr;
  }
}

void Menu::Overlay::invalidatePos() {
  // Unbound, the overlay has no size yet: its first resize lays the panels out.
  if (menu == nullptr || (w() == 0 && h() == 0)) return;
  const Widget* parent = owner != nullptr ? owner : this;
  for (MPanel& p : menu->panels) {
    if (p.widget == nullptr) continue;
    p.widget->setPosition(parent->mapToRoot(p.pos));
    menu->setupMenuPanel(*p.widget);
    // Set after setupMenuPanel, so the next panel starts from where this one ended up after being
    // moved inside the overlay. Closed panels are skipped and do not become a parent.
    parent = p.widget;
  }
}

void Menu::Overlay::resizeEvent(SizeEvent&) {
  invalidatePos();
}

void Menu::Overlay::mouseDownEvent(MouseEvent& e) {
  if (owner != nullptr) {
    const Point root = mapToRoot(e.pos());
    const Point o    = owner->mapToRoot(Point(0, 0));
    const int dx = root.x - o.x, dy = root.y - o.y;
    // A press on the widget that opened the menu is used up, so it cannot open it again.
    if (dx >= 0 && dx < owner->w() && dy >= 0 && dy < owner->h())
      e.accept();
    else
      e.ignore();
  } else {
    e.ignore();
  }
  // Retiring also ends the loop in exec, since the menu's overlay is no longer this one.
  if (menu != nullptr)
    menu->retire(this);
  else
    deleteLater();
}

void Menu::Overlay::mouseMoveEvent(MouseEvent& e) {
  e.accept();
}

void Menu::MenuPanel::setSize(const Size& s) {
  setSizeHint(s);
  resize(s);
}

void Menu::MenuPanel::paintEvent(PaintEvent& e) {
  Painter p(e, Painter::Preserve);
  style().draw(p, this, Style::E_MenuBackground, state(), Rect(0, 0, w(), h()), Style::Extra(*this));
}

Menu::ItemButton::ItemButton(const Declarator& item) : item(item) {
  text2.setFont(Application::font());
  setSizePolicy(Preferred, Fixed);
}

void Menu::ItemButton::setExtraText(const char* text) {
  text2.setText(text);
}

void Menu::ItemButton::setExtraText(const std::string& text) {
  text2.setText(text.c_str());
}

void Menu::ItemButton::setExtraFont(const Font& f) {
  text2.setFont(f);
}

void Menu::ItemButton::paintEvent(PaintEvent& e) {
  Painter p(e, Painter::Preserve);
  const Style& s = style();
  const Style::Extra ex(static_cast<const Button&>(*this));
  const Rect r(0, 0, w(), h());
  s.draw(p, this, Style::E_MenuItemBackground, state(), r, ex);
  s.draw(p, text(), Style::TE_MenuText1, state(), r, ex);
  s.draw(p, text2, Style::TE_MenuText2, state(), r, ex);
}

void Menu::ItemButton::mouseEnterEvent(MouseEvent& e) {
  Button::mouseEnterEvent(e);
  // Passes the button along because openSubMenu takes the row position and the enabled state from
  // it.
  onMouseEnter(item, *this);
  update();
}

Widget* Menu::Delegate::createView(std::size_t position) {
  // Goes through the menu's virtual createItem, so a derived menu can supply its own item widgets.
  return owner.createItem(items[position]);
}

void Menu::Delegate::removeView(Widget* w, std::size_t) {
  if (w != nullptr) w->deleteLater();
}

}  // namespace Vantor
