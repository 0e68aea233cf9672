#pragma once

#include <skarda_kit/script_builder.h>

#include <cstdint>
#include <string>
#include <vector>

class GameScript;

// Script pieces for the fight and damage tests: spells with damage, the fall rows of the guild
// table, the critical-damage multiplier and the states a blow ends in.
namespace game_kit::combat {

constexpr int32_t SPELL_GOOD = 0, SPELL_NEUTRAL = 1, SPELL_BAD = 2;
// Damage kinds by bit.
constexpr int32_t DAM_BLUNT = 1 << 1, DAM_EDGE = 1 << 2, DAM_FIRE = 1 << 3, DAM_FLY = 1 << 4,
                  DAM_MAGIC = 1 << 5, DAM_POINT = 1 << 6;

// The item script's fire bolt (spell id 1, harmful) deals this much fire damage per level once
// armSpells has run; its light (id 0) does no harm.
constexpr int32_t fireboltPerLevel = 20;

constexpr int32_t criticalMultiplier = 3;

// Fall rows: the humans' guild (1) and a monster guild (20).
struct FallRow {
  int32_t guild, height, damage;
};
constexpr FallRow humanFall{1, 500, 10};
constexpr FallRow monsterFall{20, 200, 50};
// Both rows' fight ranges: a fist blow reaches a little beyond 2 m.
constexpr int32_t fightRangeBase = 100, fightRangeFist = 100;

// The kit's item script (characters NPC_A and NPC_B, guild 1, and its two spells) with "Gil_Values" over
// both rows, DAM_CRITICAL_MULTIPLIER, and the states "ZS_UNCONSCIOUS" and "ZS_DEAD" counting
// their runs in ZS_UNCONSCIOUS_RUNS and ZS_DEAD_RUNS. "C_CanNpcCollideWithSpell" answers the
// variable COLLIDE_ANSWER, 0 until a test sets it.
skarda_kit::ScriptBuilder combatScript();
// Gives the bound script's fire bolt its damage.
void armSpells(GameScript& gs);

}  // namespace game_kit::combat
