/*
 * Keeps the script machine of the menus and a stack of them, shows one menu as its widget and
 * passes keys, buttons and the wheel to it. pushMenu parks the current menu on the stack, popMenu
 * brings the last one back, and setMenu replaces the current one and leaves the stack alone. The
 * menus share the machine, so a change of language must detach them before it is exchanged. The
 * last menu closes only while a game runs or loads.
 */
#include "menuroot.h"

#include "gamemenu.h"
#include "morrak.h"
#include "resources.h"

#include <Vantor/utility/log.h>

#include <skarda/vm.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>

MenuRoot::MenuRoot(KeyCodec& keyCodec) : keyCodec(keyCodec) {
  setCursorShape(Vantor::CursorShape::Hidden);
  if (Morrak* m = Morrak::inst()) m->onSettingsChanged.bind(this, &MenuRoot::initSettings);
  initSettings();
}

MenuRoot::~MenuRoot() {
  // Undoes the binding made in the constructor, so a later change of settings does not call into a
  // destroyed object.
  if (Morrak* m = Morrak::inst()) m->onSettingsChanged.ubind(this, &MenuRoot::initSettings);
  // The menus go first and the machine last, because they hold pointers to it.
  menuStack.clear();
  removeAllWidgets();
  current = nullptr;
  vm.reset();
}

void MenuRoot::initSettings() {
  Morrak* m = Morrak::inst();
  if (m == nullptr) return;
  const int32_t lang = Morrak::settingsGetI("GAME", "language");
  // Any change of settings leads here, but only a new language needs a new machine.
  if (lang == vmLang && vm != nullptr) return;

  // The new machine comes first: a language without a menu script keeps the menus on the old one.
  std::unique_ptr<skarda::DaedalusVm> next;
  // The first load stands outside the try: with no older machine to stay on, its exception goes to
  // the caller.
  if (vm == nullptr) {
    next = m->createCindrelVm("MENU.DAT", ScriptLang(lang));
  } else {
    try {
      next = m->createCindrelVm("MENU.DAT", ScriptLang(lang));
    } catch (const std::exception& e) {
      Vantor::Log::e("menu script for language ", lang, " not loaded: ", e.what());
      // vmLang keeps the old language, so the next change of settings tries the load again.
      return;
    }
  }
  next->register_external("apply_options_video",
                          std::function<void()>([] { Vantor::Log::d("TODO: apply_options_video"); }));

  // Shown and stacked menus let go of the old machine here, since the assignment to vm destroys
  // it; afterwards they get the new one.
  for (auto& mn : menuStack) mn->resetVm(nullptr);
  if (current != nullptr) current->resetVm(nullptr);
  vm     = std::move(next);
  vmLang = lang;
  for (auto& mn : menuStack) mn->resetVm(vm.get());
  if (current != nullptr) current->resetVm(vm.get());
  update();
}

void MenuRoot::setMainMenu() {
  const std::string_view name = Morrak::inst() != nullptr ? Morrak::inst()->menuMain() : "MENU_MAIN";
  setMenu(name, KeyCodec::Escape);
  showVersionHint = true;
  update();
}

void MenuRoot::setMenu(std::string_view menuEv, KeyCodec::Action key) {
  // An unknown name leaves the shown menu in place.
  if (vm == nullptr || vm->find_symbol_by_name(menuEv) == nullptr) {
    Vantor::Log::e("invalid menu-id: ", menuEv);
    return;
  }
  setMenu(new GameMenu(*this, keyCodec, *vm, menuEv, key));
}

void MenuRoot::setMenu(GameMenu* w) {
  if (current != nullptr) {
    // Taken out before removeAllWidgets so that call does not touch it, and deleted later because
    // the request may come from one of the menu's own handlers.
    takeWidget(current);
    current->deleteLater();
  }
  removeAllWidgets();
  current = w;
  if (w != nullptr) addWidget(w);
  update();
}

void MenuRoot::pushMenu(GameMenu* w) {
  if (current != nullptr) {
    takeWidget(current);
    // From here the stack owns the menu, until popMenu releases it.
    menuStack.emplace_back(current);
  }
  current = w;
  if (w != nullptr) {
    addWidget(w);
    w->onTick();
  }
  update();
}

bool MenuRoot::mayCloseLast() const {
  const Morrak* m = Morrak::inst();
  // Without a game instance the last menu stays as well.
  return m != nullptr && (m->isInGame() || m->checkLoading() != Morrak::Idle);
}

void MenuRoot::popMenu() {
  if (!menuStack.empty()) {
    if (current != nullptr) {
      takeWidget(current);
      current->deleteLater();
    }
    // release hands the menu over for addWidget, so pop_back destroys only an empty pointer.
    current = menuStack.back().release();
    menuStack.pop_back();
    addWidget(current);
    current->onTick();
    update();
    return;
  }
  if (!mayCloseLast()) return;
  if (current != nullptr) {
    GameMenu* old = current;
    // Cleared before the widget is removed, so whatever runs during the removal already finds no
    // current menu.
    current       = nullptr;
    takeWidget(old);
    old->deleteLater();
  }
  // With no menu left, the keyboard goes back to the widget that holds this one.
  if (Vantor::Widget* ow = owner()) ow->setFocus(true);
  update();
}

void MenuRoot::closeAll() {
  // The stack is emptied in any case; only the shown menu may have to stay.
  menuStack.clear();
  if (!mayCloseLast()) return;
  if (current != nullptr) {
    GameMenu* old = current;
    current       = nullptr;
    takeWidget(old);
    old->deleteLater();
  }
  update();
}

void MenuRoot::setPlayer(const Npc& pl) {
  // Only the address is kept, so the character must outlive its use here.
  player = &pl;
  if (current != nullptr) current->setPlayer(pl);
}

void MenuRoot::processMusicTheme() {
  if (current != nullptr) current->processMusicTheme();
}

void MenuRoot::showVersion(bool s) {
  showVersionHint = s;
  update();
}

void MenuRoot::printDevMessage(std::string_view text) {
  Vantor::Log::i(text);
  if (Morrak* m = Morrak::inst()) m->onPrintScreen(text, 2, 4, 1, Resources::font(Morrak::interfaceScale(this)));
}

void MenuRoot::watchDevKeys(Vantor::Event::KeyType k) {
  // The ring holds the latest keys, oldest first: the rotation brings the oldest to the back,
  // where the new key replaces it.
  std::rotate(keyRing.begin(), keyRing.begin() + 1, keyRing.end());
  keyRing.back() = k;
  if (keyRing == kDevSequence) {
    Morrak::setDevModeEnabled(true);
    printDevMessage(kDevOnMessage);
  }
  // Looks only at positions 4 and 5, whatever keys came before them.
  if (keyRing[4] == kDevOff[0] && keyRing[5] == kDevOff[1]) {
    Morrak::setDevModeEnabled(false);
    printDevMessage(kDevOffMessage);
  }
}

namespace {

// The arrows and WASD move through a menu, pressed and held alike.
std::optional<KeyCodec::Action> moveAction(Vantor::Event::KeyType key) {
  switch (key) {
    case Vantor::Event::K_Left:
    case Vantor::Event::K_A:
      return KeyCodec::Left;
    case Vantor::Event::K_Up:
    case Vantor::Event::K_W:
      return KeyCodec::Forward;
    case Vantor::Event::K_Right:
    case Vantor::Event::K_D:
      return KeyCodec::Right;
    case Vantor::Event::K_Down:
    case Vantor::Event::K_S:
      return KeyCodec::Back;
    default:
      return std::nullopt;
  }
}

}  // namespace

void MenuRoot::keyDownEvent(Vantor::KeyEvent& e) {
  if (current == nullptr) {
    e.ignore();
    return;
  }
  // Runs ahead of the menu, so keys that also move the selection count towards the sequence.
  watchDevKeys(e.key);
  // The menu may close itself on any of these: nothing of it is used after the call.
  if (const auto move = moveAction(e.key)) {
    current->onKeyboard(*move);
    return;
  }
  switch (e.key) {
    case Vantor::Event::K_Delete:
      current->onKeyboard(KeyCodec::K_Del);
      return;
    case Vantor::Event::K_Return:
      current->onKeyboard(KeyCodec::ActionGeneric);
      return;
    case Vantor::Event::K_ESCAPE:
      popMenu();
      return;
    default:
      // The key is translated to its action before the comparison, so the closing key follows the
      // player's bindings.
      if (keyCodec.tr(e) == current->keyClose()) popMenu();
      return;
  }
}

void MenuRoot::keyRepeatEvent(Vantor::KeyEvent& e) {
  if (current == nullptr) {
    e.ignore();
    return;
  }
  // Only movement repeats; a held Return or Escape acts once.
  if (const auto move = moveAction(e.key)) current->onKeyboard(*move);
}

void MenuRoot::keyUpEvent(Vantor::KeyEvent& e) {
  if (current == nullptr) e.ignore();
}

void MenuRoot::mouseDownEvent(Vantor::MouseEvent& e) {
  if (current == nullptr) {
    e.ignore();
    return;
  }
  // Every button but the right one confirms.
  if (e.button == Vantor::Event::ButtonRight)
    popMenu();
  else
    current->onKeyboard(KeyCodec::ActionGeneric);
}

void MenuRoot::mouseUpEvent(Vantor::MouseEvent&) {}

void MenuRoot::mouseWheelEvent(Vantor::MouseEvent& e) {
  if (current == nullptr) {
    e.ignore();
    return;
  }
  // One event is one step whatever its size, and a delta of 0 does nothing.
  if (e.delta > 0)
    current->onKeyboard(KeyCodec::Forward);
  else if (e.delta < 0)
    current->onKeyboard(KeyCodec::Back);
}
