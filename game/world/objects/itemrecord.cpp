/*
 * Answers questions about the script record, falling back to zero or an empty view when the
 * pointer is null. isSpellOrRune and isSpell go through mainFlag and itemFlags, so they inherit
 * that fallback.
 */
#include "item.h"

#include "game/itmflags.h"

#include <skarda/addon/item.h>

uint32_t Item::mainFlag() const {
  return hitem != nullptr ? uint32_t(hitem->main_flag) : 0;
}

uint32_t Item::itemFlags() const {
  return hitem != nullptr ? uint32_t(hitem->flags) : 0;
}

bool Item::isSpell() const {
  return isSpellOrRune() && (itemFlags() & ITM_MULTI) != 0;
}

bool Item::isSpellOrRune() const {
  return (mainFlag() & ITM_CAT_RUNE) != 0;
}

int32_t Item::spellId() const {
  return hitem != nullptr ? hitem->spell : 0;
}

std::string_view Item::displayName() const {
  return hitem != nullptr ? std::string_view(hitem->description) : std::string_view();
}
