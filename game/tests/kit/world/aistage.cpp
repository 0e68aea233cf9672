/*
 * Writes the script bytecode that the character AI tests run: a guild value table and state
 * functions that leave a trace in integer variables. Each helper declares its symbols and emits
 * the bodies under labels of the same names. Tests follow a state by reading its counters, and the
 * returned index is what identifies the initial function.
 */
#include "aistage.h"

#include <utility>

namespace game_kit::ai {
namespace {
using Op = skarda::DaedalusOpcode;
}

void addGuildValues(skarda_kit::ScriptBuilder& s) {
  s.instance("GIL_VALUES", "C_GILVALUES", "GIL_VALUES");
  auto& code = s.code().label("GIL_VALUES");
  for (const GuildRow& r : {fighter, brute}) {
    const std::pair<const char*, int32_t> cells[] = {
        {"C_GILVALUES.TURN_SPEED", r.turnSpeed},       {"C_GILVALUES.DIVE_TIME", r.diveTime},
        {"C_GILVALUES.FIGHT_RANGE_BASE", r.rangeBase}, {"C_GILVALUES.FIGHT_RANGE_FIST", r.rangeFist},
        {"C_GILVALUES.FIGHT_RANGE_G", r.rangeG},       {"C_GILVALUES.FIGHT_RANGE_1HA", r.range1h},
        {"C_GILVALUES.FIGHT_RANGE_2HA", r.range2h},
    };
    // The value goes on the stack first, then the target cell, and MOVI stores one into the other:
    // 360 lands in TURN_SPEED[1] for the fighter.
    for (const auto& [name, v] : cells) code.pushi(v).pushvv(name, uint8_t(r.guild)).op(Op::MOVI);
  }
  code.op(Op::RSR);
}

uint32_t addState(skarda_kit::ScriptBuilder& s, const std::string& name, bool withLoop, bool withEnd) {
  s.int_var(name + "_RUNS");
  const uint32_t fn = s.function(name);
  s.code().label(name).pushi(1).pushv(name + "_RUNS").op(Op::ADDMOVI).op(Op::RSR);
  if (withLoop) {
    const std::string loop = name + "_LOOP";
    s.int_var(loop + "_RUNS");
    s.int_var(loop + "_RET");
    s.function(loop, skarda_kit::ScriptBuilder::Type::INT);
    // Returns the variable and not a constant, so a test can change the loop's answer between two
    // runs.
    s.code().label(loop).pushi(1).pushv(loop + "_RUNS").op(Op::ADDMOVI).pushv(loop + "_RET").op(Op::RSR);
  }
  if (withEnd) {
    const std::string end = name + "_END";
    s.int_var(end + "_RUNS");
    s.function(end);
    s.code().label(end).pushi(1).pushv(end + "_RUNS").op(Op::ADDMOVI).op(Op::RSR);
  }
  return fn;
}

uint32_t addQueueingState(skarda_kit::ScriptBuilder& s, const std::string& name, int32_t walkMode) {
  s.int_var(name + "_RUNS");
  const uint32_t fn = s.function(name);
  // Counts first, then pushes the external's arguments in order: the character, then the walk
  // mode.
  s.code()
      .label(name)
      .pushi(1)
      .pushv(name + "_RUNS")
      .op(Op::ADDMOVI)
      .pushvi("SELF")
      .pushi(walkMode)
      .be("AI_SETWALKMODE")
      .op(Op::RSR);
  const std::string loop = name + "_LOOP";
  s.function(loop, skarda_kit::ScriptBuilder::Type::INT);
  s.code().label(loop).pushi(0).op(Op::RSR);
  return fn;
}

}  // namespace game_kit::ai
