/*
 * Turns key presses into selection moves and item actions. onKeyboard either moves the selection
 * or calls exec, which runs the item through execSingle, passes option changes along a chain of
 * EFFECTS items and only then acts on the closing flags. execSingle takes typed input first, then
 * runs the scripted actions, the script function and the option change. Actions that leave the
 * menu only set exitFlag or closeFlag, so the remaining steps can still use it. RUN commands can
 * reach further items, and the running flags stop loops between them.
 */
#include "gamemenu.h"

#include "keyeditdialog.h"
#include "menuroot.h"
#include "morrak.h"
#include "savnamedialog.h"

#include <Vantor/system/systemapi.h>
#include <Vantor/utility/log.h>

#include <skarda/addon/menu.h>
#include <skarda/addon/menu_item.h>
#include <skarda/vm.h>

#include <algorithm>

namespace {

void playSound(std::string_view name) {
  if (Morrak* m = Morrak::inst()) m->emitGlobalSound(m->loadSoundFx(name));
}

}  // namespace

void GameMenu::setSelection(int desired, int seek) {
  int64_t at = desired;
  for (size_t i = 0; i < kItems; ++i) {
    // The double modulo keeps the index in range for negative values: -1 % 150 is -1, and adding
    // 150 gives 149. The 64-bit position cannot overflow while seeking, however large the script's
    // default is.
    const size_t idx = size_t(((at % int64_t(kItems)) + int64_t(kItems)) % int64_t(kItems));
    Item& it         = hItems[idx];
    if (isSelectable(it) && isEnabled(it)) {
      curItem = uint32_t(idx);
      // Selecting is not a click, so of the commands only EFFECTS does anything here: it shows the
      // list it names and hides the others.
      for (size_t a = 0; a < skarda::IMenuItem::select_action_count; ++a)
        if ((it.handle->on_sel_action[a] & 0xFF) == int(skarda::MenuItemSelectAction::EXECUTE_COMMANDS))
          execCommands(it.handle->on_sel_action_s[a], false, KeyCodec::Idle);
      return;
    }
    at += seek;
  }
  curItem = kNone;
}

void GameMenu::onKeyboard(KeyCodec::Action a) {
  const auto browse = [this](int step) {
    playSound("MENU_BROWSE");
    const int from = curItem < kItems ? int(curItem) : -1;
    setSelection(from + step, step);
    if (Item* sel = selectedItem()) updateSavThumb(*sel);
    update();
  };

  Item* sel = selectedItem();
  if (sel == nullptr) {
    if (a == KeyCodec::Forward) browse(-1);
    if (a == KeyCodec::Back) browse(+1);
    return;
  }
  // Items laid out side by side use left and right to move on. For the rest these keys carry a
  // step of -1 or +1 to exec, which sliders and choice boxes apply to their option.
  if (isHorSelectable(*sel)) {
    if (a == KeyCodec::Forward || a == KeyCodec::Left) return browse(-1);
    if (a == KeyCodec::Back || a == KeyCodec::Right) return browse(+1);
  } else {
    if (a == KeyCodec::Forward) return browse(-1);
    if (a == KeyCodec::Back) return browse(+1);
    if (a == KeyCodec::Left) return exec(*sel, -1, a);
    if (a == KeyCodec::Right) return exec(*sel, +1, a);
  }
  if (a == KeyCodec::ActionGeneric || a == KeyCodec::K_Del) {
    playSound("MENU_SELECT");
    exec(*sel, 0, a);
  }
}

void GameMenu::exec(Item& p, int slideDx, KeyCodec::Action hint) {
  execSingle(p, slideDx, hint);

  Item* it = &p;
  // The change travels to the next enabled item for as long as the current one carries the flag.
  // Coming back to p ends the walk, as a ring of flagged items would otherwise never stop.
  while (it->handle != nullptr && (it->handle->flags & skarda::MenuItemFlag::EFFECTS)) {
    Item* next = selectedNextItem(it);
    if (next == nullptr || next == &p) break;
    execChgOption(*next, slideDx);
    it = next;
  }

  // The menu may be gone once the root closes it: nothing of it is touched after these calls.
  if (closeFlag)
    owner.closeAll();
  else if (exitFlag)
    owner.popMenu();
}

void GameMenu::execSingle(Item& it, int slideDx, KeyCodec::Action hint) {
  if (it.handle == nullptr) return;
  const size_t idx = size_t(&it - hItems.data());
  // An item whose actions lead back to itself would otherwise recurse without end.
  if (running[idx]) return;
  running[idx] = true;
  // Clears the flag on each way out, including the early return after input that was not accepted,
  // so that the item can run again.
  struct Clear {
    bool& b;
    ~Clear() { b = false; }
  } clear{running[idx]};

  if (it.handle->type == skarda::MenuItemType::INPUT && slideDx == 0 && !takeInput(it, hint)) return;

  // Copied: a START_MENU or a script function may rebuild the items under us.
  const std::shared_ptr<skarda::IMenuItem> h = it.handle;
  for (size_t a = 0; a < skarda::IMenuItem::select_action_count; ++a) {
    const auto act         = skarda::MenuItemSelectAction(h->on_sel_action[a] & 0xFF);
    const std::string& str = h->on_sel_action_s[a];
    switch (act) {
      case skarda::MenuItemSelectAction::BACK:
        playSound("MENU_ESC");
        exitFlag = true;
        break;
      case skarda::MenuItemSelectAction::START_MENU:
        // A name unknown to the script opens nothing. The new menu shares the machine and the
        // close key of this one.
        if (vm != nullptr && vm->find_symbol_by_name(str) != nullptr)
          owner.pushMenu(new GameMenu(owner, keyCodec, *vm, str, kClose));
        break;
      case skarda::MenuItemSelectAction::CLOSE:
        playSound("MENU_ESC");
        if (str == "LEAVE_GAME") {
          Vantor::Log::i("Exiting, by item action (`LEAVE_GAME`)");
          Vantor::SystemApi::exit();
          closeFlag = true;
        } else if (str == "SAVEGAME_SAVE") {
          execSaveGame(it);
          closeFlag = true;
        } else if (str == "SAVEGAME_LOAD") {
          // A failed load leaves the menu open, unlike a save, which closes it whatever the
          // outcome.
          if (execLoadGame(it)) closeFlag = true;
        } else if (str == "NEW_GAME") {
          if (Morrak* m = Morrak::inst()) m->onStartGame(m->defaultWorld());
          closeFlag = true;
        } else {
          closeFlag = true;
        }
        break;
      case skarda::MenuItemSelectAction::PLAY_SOUND:
        playSound(str);
        break;
      case skarda::MenuItemSelectAction::EXECUTE_COMMANDS:
        execCommands(str, true, hint);
        break;
      default:
        break;
    }
  }
  execFunction(it);
  execChgOption(it, slideDx);
}

void GameMenu::runDialog(Vantor::Dialog& d) {
  d.resize(owner.w(), owner.h());
  d.setFocus(true);
  // Dialogs nest (a topic shown from its list): the outer one is current again afterwards.
  Vantor::Dialog* outer = dialog;
  dialog                = &d;
  update();
  d.exec();
  dialog = outer;
  update();
}

bool GameMenu::takeInput(Item& it, KeyCodec::Action hint) {
  const std::shared_ptr<skarda::IMenuItem> h = it.handle;
  const std::string& sec                     = h->on_chg_set_option_section;
  const std::string& key                     = h->on_chg_set_option;
  if (!key.empty()) {
    // A key binding: its own actions never run.
    if (!isSafeSettingName(sec) || !isSafeSettingName(key)) {
      Vantor::Log::e("menu: refused setting name \"", sec, "\" \"", key, "\"");
      return false;
    }
    if (hint == KeyCodec::K_Del) {
      keyCodec.clear(sec, key);
      updateItem(it);
      return false;
    }
    ctrlInput = &it;
    KeyEditDialog dlg;
    runDialog(dlg);
    ctrlInput = nullptr;
    int32_t code = 0;
    if (dlg.key != Vantor::Event::K_ESCAPE)
      code = KeyCodec::keyToCode(dlg.key);
    else if (dlg.mkey != Vantor::Event::ButtonNone)
      code = KeyCodec::keyToCode(dlg.mkey);
    // A code of 0 leaves the old binding in place, as when the dialog ended with neither a key nor
    // a button.
    if (code != 0) {
      keyCodec.set(sec, key, code);
      updateItem(it);
    }
    return false;
  }

  // A save name, typed into the item's text.
  ctrlInput = &it;
  SavNameDialog dlg(h->text[0]);
  // A slot without a save has its text emptied before the dialog runs, while the title of an
  // existing save stays.
  if (saveSlotId(it.name) != kNoSlot && !slotHasSave(it)) h->text[0].clear();
  runDialog(dlg);
  ctrlInput = nullptr;
  return dlg.accepted;
}

void GameMenu::execFunction(Item& it) {
  if (vm == nullptr || it.handle == nullptr) return;
  // Zero or a negative index means the item has no function for this event.
  const int32_t fn = it.handle->on_event_action[size_t(skarda::MenuItemSelectEvent::EXECUTE)];
  if (fn <= 0) return;
  const skarda::DaedalusSymbol* sym = vm->find_symbol_by_index(uint32_t(fn));
  if (sym == nullptr) return;
  // A script error ends only this call and is logged; the option change that follows in execSingle
  // still runs.
  try {
    vm->call_function<skarda::IgnoreReturnValue>(sym);
  } catch (const skarda::Error& e) {
    Vantor::Log::e("menu item ", it.name, ": ", e.what());
  }
}

void GameMenu::execCommands(std::string_view str, bool isClick, KeyCodec::Action hint) {
  constexpr std::string_view kEffects = "EFFECTS ";
  constexpr std::string_view kRun     = "RUN ";
  if (str.starts_with(kEffects)) {
    const std::string_view list = str.substr(kEffects.size());
    for (Item& it : hItems) {
      if (it.handle == nullptr || it.handle->type != skarda::MenuItemType::LISTBOX) continue;
      it.visible = it.name == list;
      if (it.visible && isClick) {
        // The command ends at the matching list, whether its dialog opened or not.
        openListDialog(it);
        return;
      }
    }
    return;
  }
  if (!isClick) return;
  if (str.starts_with(kRun)) {
    std::string_view name = str.substr(kRun.size());
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    const std::string target(name);
    // This uses execSingle rather than exec: a target that closes the menu only sets its flag, and
    // the outer exec acts on it once this loop is over.
    for (Item& it : hItems)
      if (it.handle != nullptr && it.name == target) execSingle(it, 0, hint);
    return;
  }
  if (str == "SETDEFAULT") setDefaultKeys("KEYSDEFAULT0");
  if (str == "SETALTERNATIVE") setDefaultKeys("KEYSDEFAULT1");
}

void GameMenu::setDefaultKeys(std::string_view preset) {
  keyCodec.setDefaultKeys(preset);
}

void GameMenu::execChgOption(Item& it, int slideDx) {
  if (it.handle == nullptr) return;
  const std::string& sec = it.handle->on_chg_set_option_section;
  const std::string& key = it.handle->on_chg_set_option;
  if (sec.empty() || key.empty()) return;
  if (it.handle->type == skarda::MenuItemType::SLIDER && slideDx != 0) {
    it.value      = settingI(sec, key);
    const float f = settingF(sec, key);
    // One step moves the option by 0.03 within 0 to 1, so a step up from 0.99 gives 1 and further
    // ones stay there.
    settingSetF(sec, key, std::clamp(f + 0.03f * float(slideDx), 0.f, 1.f));
  } else if (it.handle->type == skarda::MenuItemType::CHOICEBOX) {
    it.value        = settingI(sec, key);
    const int32_t n = strEnumSize(it.handle->text[0]);
    int64_t v       = (slideDx == 0 && n == 2) ? int64_t(it.value) + 1 : int64_t(it.value) + slideDx;
    // Sliding does not wrap: with three entries a step of +1 from 2 gives 3, which is brought back
    // to 2. An empty list gives 0, since clamp needs a low bound no higher than the high one.
    v               = n < 1 ? 0 : std::clamp<int64_t>(v, 0, n - 1);
    it.value        = int32_t(v);
    settingSetI(sec, key, it.value);
  }
}
