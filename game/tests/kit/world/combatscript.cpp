/*
 * Extends the item script with what fights and falls read: the critical multiplier, a guild table
 * and a collision answer that tests control. The work has two stages: combatScript makes the
 * script, and armSpells changes a spell record later, once a GameScript holds that script.
 */
#include "combatscript.h"

#include "itemscript.h"

#include "game/gamescript.h"

#include <skarda/addon/spell.h>

namespace game_kit::combat {
namespace {
using Op = skarda::DaedalusOpcode;
}

skarda_kit::ScriptBuilder combatScript() {
  skarda_kit::ScriptBuilder s = itemScript();
  s.int_const("DAM_CRITICAL_MULTIPLIER", {criticalMultiplier});

  s.instance("GIL_VALUES", "C_GILVALUES", "GIL_VALUES");
  auto& g = s.code().label("GIL_VALUES");
  for (const FallRow& r : {humanFall, monsterFall}) {
    g.pushi(r.height).pushvv("C_GILVALUES.FALLDOWN_HEIGHT", uint8_t(r.guild)).op(Op::MOVI);
    // Height and damage differ per row, so monsterFall puts 50 into FALLDOWN_DAMAGE[20], while
    // both guilds get the same fight ranges.
    g.pushi(r.damage).pushvv("C_GILVALUES.FALLDOWN_DAMAGE", uint8_t(r.guild)).op(Op::MOVI);
    g.pushi(fightRangeBase).pushvv("C_GILVALUES.FIGHT_RANGE_BASE", uint8_t(r.guild)).op(Op::MOVI);
    g.pushi(fightRangeFist).pushvv("C_GILVALUES.FIGHT_RANGE_FIST", uint8_t(r.guild)).op(Op::MOVI);
  }
  g.op(Op::RSR);

  for (const char* st : {"ZS_UNCONSCIOUS"}) {
    const std::string runs = std::string(st) + "_RUNS";
    s.int_var(runs);
    s.function(st);
    s.code().label(st).pushi(1).pushv(runs).op(Op::ADDMOVI).op(Op::RSR);
  }

  s.int_var("COLLIDE_ANSWER");
  s.function("C_CANNPCCOLLIDEWITHSPELL", skarda_kit::ScriptBuilder::Type::INT,
             {{"SPELL", skarda_kit::ScriptBuilder::Type::INT}});
  // The argument is taken off the stack although the answer does not depend on it, so that only
  // the returned value stays there.
  s.code()
      .label("C_CANNPCCOLLIDEWITHSPELL")
      .pushv("C_CANNPCCOLLIDEWITHSPELL.SPELL")
      .op(Op::MOVI)
      .pushv("COLLIDE_ANSWER")
      .op(Op::RSR);
  return s;
}

void armSpells(GameScript& gs) {
  // spellDesc gives a const reference; the cast allows the record behind it to be changed in
  // place.
  auto& fire            = const_cast<skarda::ISpell&>(gs.spellDesc(1));
  fire.damage_type      = DAM_FIRE;
  fire.damage_per_level = fireboltPerLevel;
}

}  // namespace game_kit::combat
