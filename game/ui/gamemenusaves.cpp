/*
 * Ties save slots in the menu to files and shows what those files hold. updateSavTitle reads a
 * slot's header, name and preview picture into the menu item. updateSavThumb displays these stored
 * values and only checks that the file exists, so the title has to be refreshed first for the
 * details to be current. execSaveGame and execLoadGame pass the slot's file name on to the running
 * game.
 */
#include "gamemenu.h"

#include "game/gametime.h"
#include "game/serialize.h"
#include "morrak.h"
#include "resources.h"
#include "utils/fileutil.h"

#include <Vantor/graphics/device.h>
#include <Vantor/io/rfile.h>
#include <Vantor/utility/log.h>
#include <Vantor/utility/textcodec.h>

#include <skarda/addon/menu_item.h>

#include <cstdio>
#include <new>
#include <stdexcept>
#include <system_error>

std::string GameMenu::slotFile(size_t slot) {
  char buf[40];
  std::snprintf(buf, sizeof(buf), "save_slot_%d.sav", int(slot));
  return buf;
}

std::string GameMenu::gameTimeText(int64_t t) {
  const int64_t day  = t / dayMilis;
  // Whole hours since the start, less 24 for each full day; minutes work the same way. One day, 5
  // hours and 7 minutes gives 29 - 24 = 5 and 1747 - 60 * 29 = 7, shown as "1 - 5:07".
  const int64_t hour = t / hourMilis - 24 * day;
  const int64_t min  = t / minuteMilis - 60 * (t / hourMilis);
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%d - %d:%02d", int(day), int(hour), int(min));
  return buf;
}

std::string GameMenu::playTimeText(uint64_t t) {
  char buf[64];
  // The time is in milliseconds, and hours are not folded into days: 5400000 gives "1h 30min",
  // 90000000 gives "25h 0min".
  std::snprintf(buf, sizeof(buf), "%dh %dmin", int(t / 3600000), int((t / 60000) % 60));
  return buf;
}

bool GameMenu::isSlotItem(const Item& it) {
  // Callers that pass this test may use the handle without checking it again.
  if (it.handle == nullptr) return false;
  return it.handle->on_sel_action_s[0] == "SAVEGAME_LOAD" || it.handle->on_sel_action_s[1] == "SAVEGAME_SAVE";
}

namespace {

bool slotExists(const std::string& file) {
  return FileUtil::exists(Vantor::TextCodec::toUtf16(file));
}

}  // namespace

void GameMenu::updateSavTitle(Item& it) {
  if (!isSlotItem(it)) return;
  const size_t slot = saveSlotId(it.name);
  if (slot == kNoSlot) return;
  const std::string file = slotFile(slot);
  if (!slotExists(file)) {
    it.handle->text[0] = "---";
    return;
  }
  try {
    Vantor::RFile fin(file);
    Serialize reader(fin);
    // Thrown only to reach the handler below, which leaves the slot's text alone.
    if (!reader.setEntry("header")) throw std::runtime_error("no header");
    SaveGameHeader hdr(reader);
    // Slot 0 keeps a title it already has; the name from the file fills it only when it is empty.
    if (!(slot == 0 && !it.handle->text[0].empty())) it.handle->text[0] = hdr.name;
    it.savHdr = hdr;
    // The first entry found wins, so the order is a priority. If none is present, savPriview stays
    // as it was.
    for (const char* name : {"priview.png", "preview.png", "preview.jpg"}) {
      if (reader.setEntry(name)) {
        reader.read(it.savPriview);
        break;
      }
    }
  } catch (const std::system_error& e) {
    Vantor::Log::d(e.what());
  } catch (const std::runtime_error&) {
    // Not a save of this program: the slot keeps what it showed.
  } catch (const std::bad_alloc&) {
  }
}

bool GameMenu::implUpdateSavThumb(Item& it) {
  const size_t slot = saveSlotId(it.name);
  if (slot == kNoSlot || !slotExists(slotFile(slot))) return false;
  // The assignment below gives up the old texture, which the device may still be drawing with.
  Resources::device().waitIdle();
  savThumb = Resources::loadTexturePm(it.savPriview);
  set("MENUITEM_LOADSAVE_THUMBPIC", &savThumb);

  const SaveGameHeader& h = it.savHdr;
  set("MENUITEM_LOADSAVE_LEVELNAME_VALUE", std::string_view(h.world));
  char buf[96];
  // tm_mon counts from 0 and tm_year from 1900, so 0 and 124 print as month 1 of 2024.
  std::snprintf(buf, sizeof(buf), "%d.%d.%d - %d:%02d", h.pcTime.tm_mday, h.pcTime.tm_mon + 1,
                h.pcTime.tm_year + 1900, h.pcTime.tm_hour, h.pcTime.tm_min);
  set("MENUITEM_LOADSAVE_DATETIME_VALUE", std::string_view(buf));
  set("MENUITEM_LOADSAVE_GAMETIME_VALUE", std::string_view(gameTimeText(h.wrldTime)));
  set("MENUITEM_LOADSAVE_PLAYTIME_VALUE", std::string_view(playTimeText(h.playTime)));
  return true;
}

void GameMenu::updateSavThumb(Item& it) {
  if (!isSlotItem(it)) return;
  // When the slot has no file, the picture and the four values are blanked, so those of the slot
  // shown before do not linger.
  if (implUpdateSavThumb(it)) return;
  set("MENUITEM_LOADSAVE_THUMBPIC", static_cast<const Vantor::Texture2d*>(nullptr));
  for (const char* name : {"MENUITEM_LOADSAVE_LEVELNAME_VALUE", "MENUITEM_LOADSAVE_DATETIME_VALUE",
                           "MENUITEM_LOADSAVE_GAMETIME_VALUE", "MENUITEM_LOADSAVE_PLAYTIME_VALUE"})
    set(name, std::string_view());
}

void GameMenu::execSaveGame(const Item& it) {
  const size_t slot = saveSlotId(it.name);
  if (slot == kNoSlot || it.handle == nullptr) return;
  if (Morrak* m = Morrak::inst()) m->save(slotFile(slot), it.handle->text[0]);
}

bool GameMenu::execLoadGame(const Item& it) {
  const size_t slot = saveSlotId(it.name);
  if (slot == kNoSlot) return false;
  const std::string file = slotFile(slot);
  if (!slotExists(file)) return false;
  if (Morrak* m = Morrak::inst()) m->load(file);
  // True means that the slot has a file, not that loading succeeded.
  return true;
}
