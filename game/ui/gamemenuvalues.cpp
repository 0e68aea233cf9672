/*
 * Fills menu items with current values: the character sheet, the game clock and the choices for
 * audio and video. setPlayer needs a running world with a script and changes nothing without one.
 * updateValues writes fixed texts into the guild and level items that setPlayer also fills, so
 * setPlayer has to run after it for the real ones to show.
 */
#include "gamemenu.h"

#include "game/gametime.h"
#include "game/gamescript.h"
#include "morrak.h"
#include "resources.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <skarda/addon/menu_item.h>
#include <skarda/addon/npc_enums.h>
#include <skarda/script_symbol.h>

#include <cstdio>
#include <string>

namespace {

// An element of a string array of the game script; nothing for an index the array does not have.
const std::string* element(const skarda::DaedalusSymbol& sym, int64_t i) {
  // The check uses the full 64-bit index: narrowed first, -1 would become 65535. The type is
  // tested too, since only string symbols may be read with get_string.
  if (i < 0 || i >= int64_t(sym.count()) || sym.type() != skarda::DaedalusDataType::STRING) return nullptr;
  return &sym.get_string(uint16_t(i));
}

}  // namespace

void GameMenu::setPlayer(const Npc& pl) {
  Morrak* m      = Morrak::inst();
  World* wrld    = m != nullptr ? m->world() : nullptr;
  GameScript* gs = wrld != nullptr ? wrld->script() : nullptr;
  if (gs == nullptr) return;
  const skarda::DaedalusSymbol* guilds  = gs->findSymbol("TXT_GUILDS");
  const skarda::DaedalusSymbol* talents = gs->findSymbol("TXT_TALENTS");
  const skarda::DaedalusSymbol* skills  = gs->findSymbol("TXT_TALENTS_SKILLS");
  // All three tables are required before the first item is set, so the sheet is never left half
  // filled for lack of one.
  if (guilds == nullptr || talents == nullptr || skills == nullptr) return;

  if (const std::string* g = element(*guilds, pl.guild())) set("MENU_ITEM_PLAYERGUILD", std::string_view(*g));
  set("MENU_ITEM_LEVEL", pl.level());
  set("MENU_ITEM_EXP", pl.experience());
  set("MENU_ITEM_LEVEL_NEXT", pl.experienceNext());
  set("MENU_ITEM_LEARN", pl.learningPoints());
  set("MENU_ITEM_ATTRIBUTE_1", pl.attribute(ATR_STRENGTH));
  set("MENU_ITEM_ATTRIBUTE_2", pl.attribute(ATR_DEXTERITY));
  set("MENU_ITEM_ATTRIBUTE_3", pl.attribute(ATR_MANA), pl.attribute(ATR_MANAMAX));
  set("MENU_ITEM_ATTRIBUTE_4", pl.attribute(ATR_HITPOINTS), pl.attribute(ATR_HITPOINTSMAX));
  set("MENU_ITEM_ARMOR_11", pl.protection(PROT_EDGE));
  set("MENU_ITEM_ARMOR_1", pl.protection(PROT_BLUNT));
  set("MENU_ITEM_ARMOR_2", pl.protection(PROT_POINT));
  set("MENU_ITEM_ARMOR_3", pl.protection(PROT_FIRE));
  set("MENU_ITEM_ARMOR_4", pl.protection(PROT_MAGIC));

  // m cannot be null here, because gs was reached through it.
  const bool second = m->version().game == 2;
  const size_t count = second ? 22 : 12;
  // Shared by all rounds: strEnum's view points into it and is overwritten by the next call, so it
  // must be used at once.
  std::vector<char> buf;
  for (size_t t = 0; t < count; ++t) {
    const std::string* title = element(*talents, int64_t(t));
    // Talents without a name are left out, and their items stay untouched.
    if (title == nullptr || title->empty()) continue;
    // Talent 3 fills MENU_ITEM_TALENT_3_TITLE, MENU_ITEM_TALENT_3_SKILL and, with the percentage,
    // MENU_ITEM_TALENT_3.
    const std::string base = "MENU_ITEM_TALENT_" + std::to_string(t);
    set(base + "_TITLE", std::string_view(*title));
    if (const std::string* list = element(*skills, int64_t(t)))
      set(base + "_SKILL", strEnum(*list, pl.talentSkill(Talent(t)), buf));
    const int32_t pct = second ? pl.hitChance(Talent(t)) : pl.talentValue(Talent(t));
    set(base, std::string_view(std::to_string(pct) + "%"));
  }
}

void GameMenu::updateValues() {
  // Without a world the clock shows day 0 and 0:00.
  int64_t t = 0;
  if (Morrak* m = Morrak::inst())
    if (World* w = m->world()) t = w->time();
  const int64_t day  = t / dayMilis;
  const int64_t hour = t / hourMilis - 24 * day;
  const int64_t min  = t / minuteMilis - 60 * (t / hourMilis);

  set("MENU_ITEM_PLAYERGUILD", "Debugger");
  set("MENU_ITEM_LEVEL", "0");
  set("MENUITEM_AUDIO_PROVIDER_CHOICE", "Brisveldan|Quorvel (Experimental)");
  char clock[32];
  std::snprintf(clock, sizeof(clock), "%d:%02d", int(hour), int(min));
  for (Item& it : hItems) {
    // The viewer is hidden by default; showQuest makes it visible just while its dialog runs. This
    // comes before the handle check, so it also applies to an item without a handle.
    if (it.name == "MENU_ITEM_CONTENT_VIEWER") it.visible = false;
    if (it.handle == nullptr) continue;
    if (it.name == "MENU_ITEM_DAY") it.handle->text[0] = std::to_string(day);
    if (it.name == "MENU_ITEM_TIME") it.handle->text[0] = clock;
  }
  if (Item* sel = selectedItem()) updateSavThumb(*sel);
  updateVideo();
}

// The resolution text is a '|' list in the form strEnumRange splits: index 0 is "full", 1 is
// "upscale(75%)" and 2 is "upscale(half)".
void GameMenu::updateVideo() {
  set("MENUITEM_VID_DEVICE_CHOICE", std::string_view(Resources::renderer()));
  set("MENUITEM_VID_RESOLUTION_CHOICE", "full|upscale(75%)|upscale(half)");
}
