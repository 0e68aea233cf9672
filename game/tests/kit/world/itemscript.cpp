/*
 * Builds the item script that the casting and combat scripts extend: two characters, trade
 * constants, spells, item instances and functions that count their calls. kitItems supplies the
 * default list, and itemScript turns each entry into a C_ITEM instance whose constructor stores
 * the spec's values. Items are handled in passes, first their instances, then their string
 * constants and last their code, because the code refers to symbols of the earlier passes. Tests
 * read the counters to learn which callbacks ran.
 */
#include "itemscript.h"

#include "../sensesscript.h"
#include "characterscript.h"

#include <skarda/script_types.h>

#include <map>

namespace game_kit {

using Op   = skarda::DaedalusOpcode;
using Type = skarda::DaedalusDataType;

namespace {
// The flag values of the game's item categories and kinds.
constexpr uint32_t catNf = 0x2, catFf = 0x4, catMun = 0x8, catArmor = 0x10, catFood = 0x20, catPotion = 0x80,
                   catLight = 0x100, catRune = 0x200, catNone = 0x1;
// Single bits, so one item's flags can combine several of them.
constexpr uint32_t ring = 0x800, mission = 0x1000, sword = 0x4000, twoSwd = 0x10000, twoAxe = 0x20000,
                   shield = 0x40000, bow = 0x80000, crossbow = 0x100000, multi = 0x200000, amulet = 0x400000,
                   belt = 0x1000000, torch = 0x10000000;
}  // namespace

std::vector<ItemSpec> kitItems() {
  // The initialisers are positional and must keep to the field order of ItemSpec; fields left off
  // the end take their defaults.
  std::vector<ItemSpec> v = {
      {"ITMW_SWORD", catNf, sword, 50, 20, 2},
      {"ITMW_2H", catNf, twoSwd, 100, 40, 2},
      {"ITMW_AXE", catNf, twoAxe, 90, 40, 2},
      {"ITMW_HEAVY", catNf, sword, 500, 90, 2, 0, 0, 4, 50},
      {"ITRW_BOW", catFf, bow, 80, 30, 64},
      {"ITRW_ARROW", catMun, multi, 1},
      {"ITRW_CROSSBOW", catFf, crossbow, 120, 35, 64},
      {"ITRW_BOLT", catMun, multi, 1},
      {"ITRW_LONGBOW", catFf, bow, 300, 80, 64},
      {"ITRW_LONGARROW", catMun, multi, 2},
      {"ITAR_LEATHER", catArmor, 0, 250, 0, 0, 0, 0, 0, 0, 10},
      {"ITRI_ONE", catNone, ring, 300},
      {"ITRI_TWO", catNone, ring, 300},
      {"ITRI_THREE", catNone, ring, 300},
      {"ITAM_ONE", catNone, amulet, 400},
      {"ITBE_ONE", catNone, belt, 200},
      {"ITSH_ONE", catNf, shield, 70},
      {"ITLSTORCH", catLight, torch, 1},
      {"ITRU_FIRE", catRune, 0, 600, 0, 0, 1, 2},
      {"ITSC_LIGHT", catRune, multi, 30, 0, 0, 0, 0},
      {"ITMI_GOLD", catNone, multi, 1},
      {"ITMI_LETTER", catNone, mission, 0},
      {"ITKE_LOCKPICK", catNone, multi, 10},
      {"ITKE_DOOR", catNone, mission, 0},
      {"ITFO_APPLE", catFood, multi, 7},
      {"ITPO_HEAL", catPotion, multi, 40},
  };
  // These lines address items by their position in the list above, counted from 0: 4 is the bow, 6
  // the crossbow, 8 the longbow, 17 the torch, 24 the apple and 25 the potion. New items belong at
  // the end, or these numbers must move with them.
  v[5].munition  = "";
  v[4].munition  = "ITRW_ARROW";
  v[6].munition  = "ITRW_BOLT";
  v[8].munition  = "ITRW_LONGARROW";
  v[17].scheme   = "TORCH";
  v[24].scheme   = "FOOD";
  v[25].scheme   = "POTION";
  v[0].visual    = "ITMW_SWORD.3DS";
  return v;
}

skarda_kit::ScriptBuilder itemScript(const std::vector<ItemSpec>& items,
                                     const std::function<void(skarda_kit::ScriptBuilder&)>& spells) {
  // Both characters get guild 1 and level 1, with damage type and character type left at 0.
  skarda_kit::ScriptBuilder s = characterScript({{"NPC_A", 1, 1, 0, 0}, {"NPC_B", 1, 1, 0, 0}});
  s.float_const("TRADE_VALUE_MULTIPLIER", {0.5f});
  s.string_const("TRADE_CURRENCY_INSTANCE", {"ITMI_GOLD"});
  // The symbol indices are kept because the item constructors below store them as their callbacks.
  const uint32_t onEquip   = addCountingFunction(s, "ON_EQUIP");
  const uint32_t onUnequip = addCountingFunction(s, "ON_UNEQUIP");
  const uint32_t onState   = addCountingFunction(s, "ON_STATE");
  addCountingFunction(s, "PLAYER_TRADE_NOT_ENOUGH_GOLD");
  // Light falls on the caster; the fire bolt flies (collect algorithm 3).
  if (spells) {
    // A caller's callback replaces both default spells, so it has to declare each spell that the
    // script is to hold.
    spells(s);
  } else {
    addSpell(s, "LIGHT", 0, 0);
    addSpell(s, "FIREBOLT", 2, 3);
  }
  // Shared by the two functions below, so they show the arguments of whichever ran last; the run
  // counters are separate.
  s.int_var("CANNOT_A");
  s.int_var("CANNOT_B");
  for (const char* fn : {"G_CANNOTUSE", "G_CANNOTCAST"}) {
    const std::string f = fn;
    s.int_var(f + "_RUNS");
    s.function(f, Type::VOID, {{"P", Type::INT}, {"A", Type::INT}, {"B", Type::INT}});
    auto& c = s.code().label(f);
    // Arguments come off the stack last first.
    c.pushv(f + ".B").op(Op::MOVI).pushv(f + ".A").op(Op::MOVI).pushv(f + ".P").op(Op::MOVI);
    // Copied out of the parameters so that a test can read them after the call has returned.
    c.pushv(f + ".A").pushv("CANNOT_A").op(Op::MOVI);
    c.pushv(f + ".B").pushv("CANNOT_B").op(Op::MOVI);
    c.pushi(1).pushv(f + "_RUNS").op(Op::ADDMOVI).op(Op::RSR);
  }
  // Declared first, so an item can name another's index.
  std::map<std::string, uint32_t> index;
  for (const ItemSpec& d : items) index[d.name] = s.instance(d.name, "C_ITEM", d.name);
  for (const ItemSpec& d : items) {
    // Strings are pushed by symbol, so an item that has one needs a constant of its own. The
    // conditions here must match those around the MOVS lines below, or a constructor would name a
    // constant that was not declared.
    if (!d.scheme.empty()) s.string_const(d.name + "_SCHEME", {d.scheme});
    if (!d.visual.empty()) s.string_const(d.name + "_VISUAL", {d.visual});
  }
  for (const ItemSpec& d : items) {
    auto& c = s.code().label(d.name);
    c.pushi(int32_t(d.mainFlag)).pushv("C_ITEM.MAINFLAG").op(Op::MOVI);
    c.pushi(int32_t(d.flags)).pushv("C_ITEM.FLAGS").op(Op::MOVI);
    c.pushi(d.value).pushv("C_ITEM.VALUE").op(Op::MOVI);
    // The total is stored in full and half of it goes to DAMAGE[2], by integer division: 20 gives
    // 10, and 35 gives 17.
    c.pushi(d.damageTotal).pushv("C_ITEM.DAMAGETOTAL").op(Op::MOVI);
    // The edge damage, so the weapon stats have a per-kind part too.
    c.pushi(d.damageTotal / 2).pushvv("C_ITEM.DAMAGE", 2).op(Op::MOVI);
    c.pushi(d.damageType).pushv("C_ITEM.DAMAGETYPE").op(Op::MOVI);
    c.pushi(d.spell).pushv("C_ITEM.SPELL").op(Op::MOVI);
    c.pushi(d.magCircle).pushv("C_ITEM.MAG_CIRCLE").op(Op::MOVI);
    // The value decides for both members: a condition attribute with a value of 0 is not written
    // at all.
    if (d.condValue != 0) {
      c.pushi(d.condAtr).pushv("C_ITEM.COND_ATR").op(Op::MOVI);
      c.pushi(d.condValue).pushv("C_ITEM.COND_VALUE").op(Op::MOVI);
    }
    // Index 2 is the same slot as the edge damage above.
    if (d.protEdge != 0) c.pushi(d.protEdge).pushvv("C_ITEM.PROTECTION", 2).op(Op::MOVI);
    // The munition must name an item from the same list, since a lookup of any other name yields
    // index 0.
    if (!d.munition.empty()) c.pushi(int32_t(index[d.munition])).pushv("C_ITEM.MUNITION").op(Op::MOVI);
    if (!d.scheme.empty()) c.pushv(d.name + "_SCHEME").pushv("C_ITEM.SCEMENAME").op(Op::MOVS);
    if (!d.visual.empty()) c.pushv(d.name + "_VISUAL").pushv("C_ITEM.VISUAL").op(Op::MOVS);
    if (d.material != 0) c.pushi(d.material).pushv("C_ITEM.MATERIAL").op(Op::MOVI);
    // All items share these three functions, so each counter adds up the calls for every item in
    // the script.
    c.pushi(int32_t(onEquip)).pushv("C_ITEM.ON_EQUIP").op(Op::MOVI);
    c.pushi(int32_t(onUnequip)).pushv("C_ITEM.ON_UNEQUIP").op(Op::MOVI);
    c.pushi(int32_t(onState)).pushv("C_ITEM.ON_STATE").op(Op::MOVI);
    c.op(Op::RSR);
  }
  return s;
}

}  // namespace game_kit
