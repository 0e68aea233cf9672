#include "menuroot.h"

#include "morrak.h"

MenuRoot::MenuRoot(KeyCodec& keyCodec) : keyCodec(keyCodec) {}

void MenuRoot::setMainMenu() {
  const std::string_view name = Morrak::inst() != nullptr ? Morrak::inst()->menuMain() : "MENU_MAIN";
  setMenu(name);
}

void MenuRoot::setMenu(std::string_view name, KeyCodec::Action /*closeKey*/) {
  menus.emplace_back(name);
  update();
}

void MenuRoot::popMenu() {
  if (!menus.empty()) menus.pop_back();
  update();
}

void MenuRoot::keyDownEvent(Vantor::KeyEvent& e) {
  if (isActive())
    e.accept();
  else
    e.ignore();
}

void MenuRoot::keyRepeatEvent(Vantor::KeyEvent& e) {
  if (isActive())
    e.accept();
  else
    e.ignore();
}

void MenuRoot::keyUpEvent(Vantor::KeyEvent& e) {
  if (isActive())
    e.accept();
  else
    e.ignore();
}
