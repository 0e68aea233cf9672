#pragma once

#include <Vantor/math/basicpoint.h>
#include <Vantor/math/size.h>
#include <Vantor/system/vantorsignal.h>
#include <Vantor/ui/controls/button.h>
#include <Vantor/ui/controls/listdelegate.h>
#include <Vantor/ui/icon.h>
#include <Vantor/ui/panel.h>
#include <Vantor/ui/textmodel.h>
#include <Vantor/ui/uioverlay.h>
#include <Vantor/ui/widget.h>
#include <Vantor/utility/export.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace Vantor {

// A pop-up menu: a tree of items declared once that opens as a column of item buttons next to a
// widget, with sub-menus that open to the right of an item as soon as the mouse enters it. exec
// shows it on an overlay above everything and runs a nested event loop until an item is clicked,
// the user presses outside the menu or the application stops.
//
// Building the tree: a Declarator collects items with item(...), and [ ] after an item gives that
// item its sub-menu. Texts may be UTF-8 (const char*, std::string) or UTF-16 (const char16_t*,
// std::u16string); they are stored as UTF-8. A handler is bound with an object and a member
// function:
//
//   Menu menu(Menu::Declarator()
//                 .item("Open", "Ctrl+O", &app, &App::open)
//                 .item(u"Recent")[Menu::Declarator().item("a.sav").item("b.sav")]
//                 .item("Quit", "", &app, &App::quit));
//
// The tree must not change while the menu is shown: the item buttons refer into it.
class VANTOR_API Menu {
 public:
  struct Item;

  struct VANTOR_API Declarator {
    Declarator();
    Declarator(Declarator&&) noexcept;
    Declarator& operator=(Declarator&&) noexcept;
    ~Declarator();

    // Gives the last item its sub-menu; a declarator without items has nothing to give it to and
    // throws std::logic_error.
    Declarator& operator[](Declarator&& sub);
    Declarator& operator[](Declarator& sub);

    template <class S, class S2 = const char*>
    Declarator& item(const S& text, const S2& text2 = "", const Icon& icon = Icon()) {
      Item it;
      assign(it.text, text);
      assign(it.text2, text2);
      it.icon = icon;
      return bind(it);
    }
    template <class S, class S2, class T, class Base>
    Declarator& item(const S& text, const S2& text2, T* obj, void (Base::*fn)()) {
      Item it;
      assign(it.text, text);
      assign(it.text2, text2);
      it.activated.bind(obj, fn);
      return bind(it);
    }

    std::vector<Item> items;
    // The depth in the tree, 0 for the root; exec numbers it.
    std::size_t level = 0;

   private:
    Declarator& bind(Item& it);
  };

  struct VANTOR_API Item {
    Item();
    Item(Item&&) noexcept;
    Item& operator=(Item&&) noexcept;
    Item(const Item&)            = delete;
    Item& operator=(const Item&) = delete;
    ~Item();

    std::string text;
    std::string text2;
    Icon icon;
    Signal<void()> activated;
    Declarator items;
  };

  struct MPanel {
    Widget* widget = nullptr;
    // Relative to the widget the menu opened on (root panel) or to the previous open panel.
    Point pos;
  };

  class Overlay;
  class MenuPanel;
  class ItemButton;
  class Delegate;

  explicit Menu(Declarator&& decl);
  Menu(const Menu&)            = delete;
  Menu& operator=(const Menu&) = delete;
  virtual ~Menu();

  void setMinimumWidth(int w) { minW = w; }

  // Below the owner, at least as wide as it.
  int exec(Widget& owner);
  // 0 after a normal close; -1 when createDropList made no panel (nothing opens then).
  int exec(Widget& owner, const Point& pos, bool alignWidthToOwner);
  void close();

  const Declarator& declarator() const { return decl; }

 protected:
  virtual Widget* createDropList(Widget& owner, bool alignWidthToOwner, const std::vector<Item>& items);
  virtual Widget* createItems(const std::vector<Item>& items);
  virtual Widget* createItem(const Item& decl);

  void openSubMenu(const Declarator& decl, Widget& owner);
  void setupMenuPanel(Widget& box);

 private:
  struct ExecScope;

  std::vector<MPanel> panels;
  Overlay* overlay = nullptr;
  bool running     = false;
  Declarator decl;
  int minW = 0;
  // Of the running execs, innermost last: told when the menu dies under them.
  std::vector<ExecScope*> scopes;

  static void assign(std::string& s, const char* v);
  static void assign(std::string& s, const char16_t* v);
  static void assign(std::string& s, const std::string& v);
  static void assign(std::string& s, const std::u16string& v);
  static void number(Declarator& d, std::size_t level);
  // Takes the overlay off dispatch and off the screen at once; it is destroyed as soon as no event
  // dispatch holds it, so a click handler running on one of its items finishes first.
  void retire(Overlay* ov);
  void invalidatePos();

  friend class Overlay;
  friend struct MenuTestAccess;
};

class VANTOR_API Menu::Overlay : public UiOverlay {
 public:
  Overlay(Widget* owner, Menu* menu) : owner(owner), menu(menu) {}
  ~Overlay() override;

  Widget* owner;
  Menu* menu;

  void invalidatePos();

 protected:
  void resizeEvent(SizeEvent& e) override;
  void mouseDownEvent(MouseEvent& e) override;
  void mouseMoveEvent(MouseEvent& e) override;
};

class VANTOR_API Menu::MenuPanel : public Panel {
 public:
  void setSize(const Size& s);

 protected:
  void paintEvent(PaintEvent& e) override;
};

class VANTOR_API Menu::ItemButton : public Button {
 public:
  explicit ItemButton(const Declarator& item);

  Signal<void(const Menu::Declarator&, Widget&)> onMouseEnter;

  // None of the three repaints or changes the size hint.
  void setExtraText(const char* text);
  void setExtraText(const std::string& text);
  void setExtraFont(const Font& f);
  const TextModel& extraText() const { return text2; }
  const Declarator& subMenu() const { return item; }

 protected:
  void paintEvent(PaintEvent& e) override;
  void mouseEnterEvent(MouseEvent& e) override;

 private:
  const Declarator& item;
  TextModel text2;
};

class VANTOR_API Menu::Delegate : public ListDelegate {
 public:
  Delegate(Menu& owner, const std::vector<Item>& items) : owner(owner), items(items) {}

  std::size_t size() const override { return items.size(); }
  using ListDelegate::createView;
  Widget* createView(std::size_t position) override;
  void removeView(Widget* w, std::size_t position) override;

  Menu& owner;
  const std::vector<Item>& items;
};

}  // namespace Vantor
