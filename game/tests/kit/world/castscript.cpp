/*
 * Builds scripts for casting tests: spell instances, mana functions whose answers a test sets
 * through variables, and a matching effects script. castScript hands its spells to itemScript as a
 * callback, which takes the place of that script's own two spells, and then adds the variables and
 * the functions that read them. A test fills the answer arrays before casting and reads the call
 * counters afterwards.
 */
#include "castscript.h"

#include "../sensesscript.h"

#include <skarda/script_types.h>
#include <skarda_kit/addon_classes.h>

#include <bit>

namespace game_kit {

using Op   = skarda::DaedalusOpcode;
using Type = skarda::DaedalusDataType;

std::vector<SpellSpec> kitSpells() {
  return {
      {"LIGHT", 500.f, 0, 0, 0, 0},
      {"FIREBOLT", 250.f, 10, 8 | 32, 2, 3, 4},
  };
}

namespace {

// fn(int) answering ANSWERS[CALLS], counting CALLS; DEFAULT past the table.
void addAnswering(skarda_kit::ScriptBuilder& s, const std::string& fn, const std::string& prefix) {
  const std::string answers = prefix + "_ANSWERS", calls = prefix + "_CALLS", def = prefix + "_DEFAULT";
  s.function(fn, Type::INT, {{"MANA", Type::INT}});
  auto& c = s.code().label(fn);
  // The argument lies on the stack at entry and is stored into the parameter before anything else
  // is pushed.
  c.pushv(fn + ".MANA").op(Op::MOVI);
  c.pushv(fn + ".MANA").pushv("MANA_SEEN").op(Op::MOVI);
  for (size_t k = 0; k < manaAnswers; ++k) {
    const std::string next = fn + "_NOT_" + std::to_string(k);
    // The table is searched by comparing the call count with each slot number, since the slot is
    // fixed in the bytecode. With a count of 2, slots 0 and 1 jump on, slot 2 raises the count to
    // 3 and returns ANSWERS[2].
    c.pushi(int32_t(k)).pushv(calls).op(Op::EQ).bz(next);
    c.pushi(1).pushv(calls).op(Op::ADDMOVI);
    c.pushvv(answers, uint8_t(k)).op(Op::RSR);
    c.label(next);
  }
  // Reached once the count is 16 or more; it goes on rising, so a test still sees how many calls
  // came.
  c.pushi(1).pushv(calls).op(Op::ADDMOVI);
  c.pushv(def).op(Op::RSR);
}

}  // namespace

skarda_kit::ScriptBuilder castScript(const std::vector<SpellSpec>& spells, const std::vector<ItemSpec>& items) {
  skarda_kit::ScriptBuilder s = itemScript(items, [&](skarda_kit::ScriptBuilder& b) {
    for (const SpellSpec& sp : spells) {
      const std::string sym = "SPELL_" + sp.name;
      b.instance(sym, "C_SPELL", sym);
      auto& c = b.code().label(sym);
      // The push takes an integer, so the float's bit pattern is passed unchanged and MOVF stores
      // it as a float. Converting the number instead would store the wrong bits.
      c.pushi(std::bit_cast<int32_t>(sp.timePerMana)).pushv("C_SPELL.TIME_PER_MANA").op(Op::MOVF);
      c.pushi(sp.damagePerLevel).pushv("C_SPELL.DAMAGE_PER_LEVEL").op(Op::MOVI);
      c.pushi(sp.damageType).pushv("C_SPELL.DAMAGETYPE").op(Op::MOVI);
      c.pushi(sp.spellType).pushv("C_SPELL.SPELLTYPE").op(Op::MOVI);
      c.pushi(sp.collectAlgo).pushv("C_SPELL.TARGETCOLLECTALGO").op(Op::MOVI);
      c.pushi(sp.collectType).pushv("C_SPELL.TARGETCOLLECTTYPE").op(Op::MOVI);
      c.op(Op::RSR);
      addCountingFunction(b, "SPELL_CAST_" + sp.name);
    }
  });
  s.int_var("MANA_SEEN");
  for (const char* p : {"MANA", "RELEASE"}) {
    const std::string prefix = p;
    s.int_var(prefix + "_ANSWERS", uint32_t(manaAnswers));
    s.int_var(prefix + "_CALLS");
    s.int_var(prefix + "_DEFAULT");
  }
  addAnswering(s, "SPELL_PROCESSMANA", "MANA");
  addAnswering(s, "SPELL_PROCESSMANA_RELEASE", "RELEASE");
  return s;
}

std::vector<std::byte> spellFxScript(const std::vector<SpellSpec>& spells) {
  skarda_kit::ScriptBuilder vfx;
  skarda_kit::declare_all_addon_classes(vfx);
  for (const SpellSpec& sp : spells) {
    const std::string name = "SPELLFX_" + sp.name;
    vfx.instance(name, "CFX_BASE", name);
    vfx.code().label(name).op(Op::RSR);
  }
  return vfx.build();
}

}  // namespace game_kit
