#pragma once

#include "itemscript.h"

#include <skarda_kit/script_builder.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace game_kit {

// One C_SPELL instance "SPELL_" + name; the name must be one of the kit's spell table ("LIGHT" is
// id 0, "FIREBOLT" id 1).
struct SpellSpec {
  std::string name;
  float timePerMana      = 0;
  int32_t damagePerLevel = 0;
  int32_t damageType     = 0;
  int32_t spellType      = 0;
  int32_t collectAlgo    = 0;
  // The kinds of target the spell takes in (TARGET_TYPE_* bits).
  int32_t collectType = 0;
};

// LIGHT: 500 ms per mana, no damage, falls on the caster. FIREBOLT: 250 ms per mana, 10 per level
// as fire and magic damage (types 8 and 32), flies, takes in characters of every kind.
std::vector<SpellSpec> kitSpells();

// How many answers the mana functions hold; calls past them answer the default.
constexpr size_t manaAnswers = 16;

// The item script with those spells, and the casting functions:
// - "Spell_ProcessMana" answers MANA_ANSWERS[MANA_CALLS] and counts MANA_CALLS up; once the answers
//   are used up it answers MANA_DEFAULT. "Spell_ProcessMana_Release" does the same over
//   RELEASE_ANSWERS, RELEASE_CALLS and RELEASE_DEFAULT. Both keep their argument in MANA_SEEN.
// - "Spell_Cast_" + name counts its calls in SPELL_CAST_<NAME>_RUNS.
skarda_kit::ScriptBuilder castScript(const std::vector<SpellSpec>& spells = kitSpells(),
                                     const std::vector<ItemSpec>& items = kitItems());

// A "VisualFx.dat" holding "SPELLFX_" + name for each spell.
std::vector<std::byte> spellFxScript(const std::vector<SpellSpec>& spells = kitSpells());

}  // namespace game_kit
