/*
 * Initialises the script's spell records once and finds them later by scanning for the symbol each
 * was made from, whose name is compared with the upper-cased request.
 */
#include "spelldefinitions.h"

#include <Vantor/utility/log.h>
#include <skarda/vm.h>

#include <string>

SpellDefinitions::SpellDefinitions(skarda::DaedalusVm& vm) : vm(vm) {
  vm.enumerate_instances_by_class_name("C_Spell", [this, &vm](skarda::DaedalusSymbol& sym) {
    auto rec = std::make_shared<skarda::ISpell>();
    vm.init_instance(rec, &sym);
    spl.push_back(std::move(rec));
  });
}

const skarda::ISpell& SpellDefinitions::find(std::string_view name) const {
  std::string full = "SPELL_";
  full.append(name);
  // ASCII only, on unsigned bytes: the locale must not change which spell a name finds.
  for (char& c : full)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');

  for (const auto& rec : spl) {
    // The record is matched through its symbol index, so the machine must outlive this table.
    const skarda::DaedalusSymbol* sym = vm.find_symbol_by_index(rec->symbol_index());
    if (sym != nullptr && sym->name() == full) return *rec;
  }
  Vantor::Log::d("invalid spell [", name, "]");
  static const skarda::ISpell none;
  return none;
}
