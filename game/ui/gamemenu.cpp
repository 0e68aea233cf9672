/*
 * Builds a menu from a script instance and keeps its items, option values and selection. The
 * constructor fills the menu first, then its item slots, then picks the selection, because each
 * step reads what the one before set up. Slots sit in a fixed array, and an empty one has a null
 * handle, which the predicates test before use. Options go through the setting helpers, which
 * check names before the settings are touched. The menu holds a pause of the game from
 * construction to destruction.
 */
#include "gamemenu.h"

#include "gamemusic.h"
#include "game/definitions/musicdefinitions.h"
#include "menuroot.h"
#include "morrak.h"
#include "resources.h"

#include <Vantor/graphics/device.h>
#include <Vantor/utility/log.h>

#include <skarda/addon/menu.h>
#include <skarda/addon/menu_item.h>
#include <skarda/vm.h>

#include <cstdio>

GameMenu::GameMenu(MenuRoot& owner, KeyCodec& keyCodec, skarda::DaedalusVm& vm, std::string_view menuSection,
                   KeyCodec::Action kClose)
    : owner(owner), keyCodec(keyCodec), vm(&vm), kClose(kClose), sectionName(menuSection) {
  textBuf.reserve(64);
  timer.timeout.bind(this, &GameMenu::onTick);
  timer.start(100);

  // The instance exists even if the symbol is missing, so later code can use menu without a null
  // check; it then holds only its defaults.
  menu = std::make_shared<skarda::IMenu>();
  if (skarda::DaedalusSymbol* sym = vm.find_symbol_by_name(menuSection))
    vm.init_instance(menu, sym);
  else
    Vantor::Log::e("Cannot initialize menu ", menuSection, ": Symbol not found.");

  back = Resources::loadTexture(menu->back_pic, false);
  initItems();

  const bool alive = Morrak::inst() != nullptr && Morrak::inst()->isInGameAndAlive();
  // The search goes upwards from this slot, so a default that is disabled or hidden gives way to
  // the next usable item.
  setSelection(alive ? menu->default_ingame : menu->default_outgame, +1);
  updateValues();

  slider = Resources::loadTexture("MENU_SLIDER_POS.TGA", false);
  up     = Resources::loadTexture("O.TGA", false);
  down   = Resources::loadTexture("U.TGA", false);
  if (Morrak* m = Morrak::inst()) m->pushPause();
}

GameMenu::~GameMenu() {
  timer.timeout.ubind(this, &GameMenu::onTick);
  Morrak::flushSettings();
  // Matches the pushPause of the constructor; without it the game would stay paused after the menu
  // is gone.
  if (Morrak* m = Morrak::inst()) m->popPause();
  Resources::device().waitIdle();
  // The thumbnail goes with the members, after the frames in flight are done with it.
}

// Old handles are dropped first, since they were filled by the previous machine. With a null
// machine the slots stay empty, so nothing can be selected or drawn from them until a later call
// supplies a new one. The selection index is kept.
void GameMenu::resetVm(skarda::DaedalusVm* v) {
  vm = v;
  for (Item& it : hItems) it.handle = nullptr;
  if (vm == nullptr) return;
  initItems();
  updateValues();
}

void GameMenu::initItems() {
  if (vm == nullptr) return;
  for (size_t i = 0; i < kItems; ++i) {
    const std::string& name = menu->items[i];
    if (name.empty()) continue;
    Item& it  = hItems[i];
    it.name   = name;
    it.handle = std::make_shared<skarda::IMenuItem>();
    if (skarda::DaedalusSymbol* sym = vm->find_symbol_by_name(name))
      vm->init_instance(it.handle, sym);
    else
      Vantor::Log::e("Cannot initialize menu item ", name, ": Symbol not found.");
    it.img = Resources::loadTexture(it.handle->backpic, false);
    // A list stays hidden until an EFFECTS command in execCommands names it.
    if (it.handle->type == skarda::MenuItemType::LISTBOX) it.visible = false;
    it.value = settingI(it.handle->on_chg_set_option_section, it.handle->on_chg_set_option);
    updateSavTitle(it);
  }
}

void GameMenu::updateItem(Item& it) {
  if (it.handle == nullptr) return;
  it.value = settingI(it.handle->on_chg_set_option_section, it.handle->on_chg_set_option);
  updateSavTitle(it);
}

void GameMenu::processMusicTheme() {
  if (menu == nullptr) return;
  const MusicDefinitions* defs = Morrak::musicDef();
  if (defs == nullptr) return;
  if (const skarda::IMusicTheme* theme = (*defs)[menu->music_theme])
    GameMusic::inst().setMusic(*theme, GameMusic::mkTags(GameMusic::Day, GameMusic::Std));
}

// An item with neither flag is enabled in both states. A dead player counts as out of game here,
// so ONLY_OUTGAME items work then and ONLY_INGAME ones do not.
bool GameMenu::isEnabled(const Item& it) {
  if (it.handle == nullptr) return false;
  const bool alive = Morrak::inst() != nullptr && Morrak::inst()->isInGameAndAlive();
  if ((it.handle->flags & skarda::MenuItemFlag::ONLY_INGAME) && !alive) return false;
  if ((it.handle->flags & skarda::MenuItemFlag::ONLY_OUTGAME) && alive) return false;
  return true;
}

bool GameMenu::isHidden(const Item& it) {
  if (it.handle == nullptr) return false;
  if (it.handle->hide_if_option_set.empty()) return false;
  return settingI(it.handle->hide_if_option_section_set, it.handle->hide_if_option_set) ==
         it.handle->hide_on_value;
}

bool GameMenu::isSelectable(const Item& it) {
  return it.handle != nullptr && (it.handle->flags & skarda::MenuItemFlag::SELECTABLE) && !isHidden(it);
}

bool GameMenu::isHorSelectable(const Item& it) {
  return it.handle != nullptr && (it.handle->flags & skarda::MenuItemFlag::HOR_SELECTABLE) && !isHidden(it);
}

void GameMenu::set(std::string_view itemName, const Vantor::Texture2d* tex) {
  for (Item& it : hItems)
    if (it.name == itemName) {
      it.img = tex;
      return;
    }
}

void GameMenu::set(std::string_view itemName, std::string_view text) {
  for (Item& it : hItems)
    if (it.name == itemName) {
      if (it.handle != nullptr) it.handle->text[0] = text;
      return;
    }
}

void GameMenu::set(std::string_view itemName, uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof(buf), "%u", v);
  set(itemName, std::string_view(buf));
}

void GameMenu::set(std::string_view itemName, int32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof(buf), "%d", v);
  set(itemName, std::string_view(buf));
}

// The longest result is two 11-character numbers, a slash and the terminator, 24 bytes, so it fits
// the buffer.
void GameMenu::set(std::string_view itemName, int32_t v, int32_t max) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%d/%d", v, max);
  set(itemName, std::string_view(buf));
}

GameMenu::Item* GameMenu::selectedItem() {
  return curItem < kItems ? &hItems[curItem] : nullptr;
}

GameMenu::Item* GameMenu::selectedNextItem(Item* it) {
  if (it == nullptr) return nullptr;
  // The item must lie in hItems, as its slot comes from the pointer difference. The search wraps,
  // so slot 149 is followed by 0, and the last candidate is the item itself, for when no other is
  // enabled.
  const size_t at = size_t(it - hItems.data());
  for (size_t i = 1; i <= kItems; ++i) {
    Item& n = hItems[(at + i) % kItems];
    if (isEnabled(n)) return &n;
  }
  return nullptr;
}

// Names from the menu script end up as sections and keys of the settings file: one that could
// start a new line or section there is refused before it reaches the file.
int GameMenu::settingI(std::string_view sec, std::string_view key) {
  // An item without an option has both names empty; it gets 0 without a log entry.
  if (sec.empty() && key.empty()) return 0;
  if (!isSafeSettingName(sec) || !isSafeSettingName(key)) {
    Vantor::Log::e("menu: refused setting name \"", sec, "\" \"", key, "\"");
    return 0;
  }
  return Morrak::settingsGetI(sec, key);
}

float GameMenu::settingF(std::string_view sec, std::string_view key) {
  if (!isSafeSettingName(sec) || !isSafeSettingName(key)) {
    Vantor::Log::e("menu: refused setting name \"", sec, "\" \"", key, "\"");
    return 0.f;
  }
  return Morrak::settingsGetF(sec, key);
}

// Returns false, with nothing written, when a name is refused.
bool GameMenu::settingSetI(std::string_view sec, std::string_view key, int v) {
  if (!isSafeSettingName(sec) || !isSafeSettingName(key)) {
    Vantor::Log::e("menu: refused setting name \"", sec, "\" \"", key, "\"");
    return false;
  }
  Morrak::settingsSetI(sec, key, v);
  return true;
}

bool GameMenu::settingSetF(std::string_view sec, std::string_view key, float v) {
  if (!isSafeSettingName(sec) || !isSafeSettingName(key)) {
    Vantor::Log::e("menu: refused setting name \"", sec, "\" \"", key, "\"");
    return false;
  }
  Morrak::settingsSetF(sec, key, v);
  return true;
}
