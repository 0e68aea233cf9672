// The script table the casting code takes its animation names from.
#include "game/gamescript.h"

#include "world/objects/item.h"

std::string_view GameScript::spellCastAnim(Npc&, Item& it) {
  const int32_t id = it.spellId();
  // A rune of a broken script may name any id: one past the table plays the default cast.
  if (spellFxAniLetters == nullptr || id < 0 || id > 0xFFFF || uint32_t(id) >= spellFxAniLetters->count())
    return "FIB";
  return spellFxAniLetters->get_string(uint16_t(id));
}
