/*
 * Emits bytecode for C_FOCUS and C_SPELL instances and for functions that count their own runs.
 * Each symbol is declared first and its code then put under a label of the same name. The two
 * classes are used here but not declared, so the builder has to get them elsewhere.
 */
#include "sensesscript.h"

#include <bit>
#include <cctype>

namespace game_kit {

using Op = skarda::DaedalusOpcode;

namespace {

void setFloat(skarda_kit::ScriptAssembler& c, const std::string& member, float v) {
  // The float goes through the integer push as its bit pattern: 1.0f is pushed as 0x3F800000, and
  // MOVF stores it as a float.
  c.pushi(std::bit_cast<int32_t>(v)).pushv(member).op(Op::MOVF);
}

void setInt(skarda_kit::ScriptAssembler& c, const std::string& member, int32_t v) {
  c.pushi(v).pushv(member).op(Op::MOVI);
}

}  // namespace

void addFocus(skarda_kit::ScriptBuilder& s, const FocusRecord& f) {
  // Compiled scripts keep their names in upper case.
  std::string name;
  // The cast matters because toupper is undefined for negative char values other than EOF.
  for (char ch : f.name) name.push_back(char(std::toupper(static_cast<unsigned char>(ch))));
  s.instance(name, "C_FOCUS", name);
  auto& c = s.code().label(name);
  setFloat(c, "C_FOCUS.NPC_RANGE1", f.npcRange1);
  setFloat(c, "C_FOCUS.NPC_RANGE2", f.npcRange2);
  setFloat(c, "C_FOCUS.NPC_AZI", f.npcAzi);
  setFloat(c, "C_FOCUS.NPC_LONGRANGE", f.npcLongRange);
  setInt(c, "C_FOCUS.NPC_PRIO", f.npcPrio);
  setFloat(c, "C_FOCUS.ITEM_RANGE1", f.itemRange1);
  setFloat(c, "C_FOCUS.ITEM_RANGE2", f.itemRange2);
  setFloat(c, "C_FOCUS.ITEM_AZI", f.itemAzi);
  setInt(c, "C_FOCUS.ITEM_PRIO", f.itemPrio);
  setFloat(c, "C_FOCUS.MOB_RANGE1", f.mobRange1);
  setFloat(c, "C_FOCUS.MOB_RANGE2", f.mobRange2);
  setFloat(c, "C_FOCUS.MOB_AZI", f.mobAzi);
  setInt(c, "C_FOCUS.MOB_PRIO", f.mobPrio);
  // Without the return, execution would run on into whatever code is emitted next.
  c.op(Op::RSR);
}

void addSpell(skarda_kit::ScriptBuilder& s, const std::string& name, int32_t spellType, int32_t collectAlgo,
              int32_t collectType) {
  const std::string sym = "SPELL_" + name;
  s.instance(sym, "C_SPELL", sym);
  auto& c = s.code().label(sym);
  setInt(c, "C_SPELL.SPELLTYPE", spellType);
  setInt(c, "C_SPELL.TARGETCOLLECTALGO", collectAlgo);
  setInt(c, "C_SPELL.TARGETCOLLECTTYPE", collectType);
  c.op(Op::RSR);
}

uint32_t addCountingFunction(skarda_kit::ScriptBuilder& s, const std::string& name) {
  s.int_var(name + "_RUNS");
  const uint32_t fn = s.function(name);
  // Same operand order as setInt, but ADDMOVI adds instead of overwriting: from 0, three runs
  // leave 3.
  s.code().label(name).pushi(1).pushv(name + "_RUNS").op(Op::ADDMOVI).op(Op::RSR);
  return fn;
}

}  // namespace game_kit
