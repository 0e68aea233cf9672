/*
 * Reads the fight-AI move lists into a table indexed by id, all within the constructor. The
 * script's MAX_FIGHTAI sets the table size, and each id then collects its lists by looking up
 * instances named prefix plus id. A list that is absent or fails to build stays at its default, so
 * one bad instance does not spoil the rest.
 */
#include "fightai.h"

#include "morrak.h"

#include <skarda/script_errors.h>
#include <skarda/vm.h>

#include <algorithm>
#include <string>

FightAi::FightAi() {
  auto vm = Morrak::inst()->createCindrelVm("Fight.dat", ScriptLang::NONE);
  const skarda::DaedalusSymbol* max = vm->find_symbol_by_name("MAX_FIGHTAI");
  int32_t count                     = 0;
  if (max != nullptr && max->type() == skarda::DaedalusDataType::INT && max->count() > 0)
    count = max->get_int(0);
  // Ids beyond the script's symbols can name no instance, so a huge count only costs empty entries
  // and is capped there rather than allocated.
  const size_t cap = size_t(vm->size()) + 1;
  // A negative count must become 0 before the conversion to size_t, which would turn it into a
  // huge number.
  fAi.resize(count > 0 ? std::min(size_t(count), cap) : 0);
  // Entry 0 keeps its defaults, and the count itself is not an id: a count of 50 loads 1..49.
  for (size_t id = 1; id < fAi.size(); ++id) fAi[id] = loadAi(*vm, id);
}

FightAi::~FightAi() = default;

const FightAi::FA& FightAi::operator[](size_t id) const {
  static const FA none{};
  return id < fAi.size() ? fAi[id] : none;
}

FightAi::FA FightAi::loadAi(skarda::DaedalusVm& vm, size_t id) {
  FA fa;
  fa.enemy_prehit      = loadAi(vm, "FA_ENEMY_PREHIT_", id);
  fa.enemy_stormprehit = loadAi(vm, "FA_ENEMY_STORMPREHIT_", id);
  fa.my_w_combo        = loadAi(vm, "FA_MY_W_COMBO_", id);
  fa.my_w_runto        = loadAi(vm, "FA_MY_W_RUNTO_", id);
  fa.my_w_strafe       = loadAi(vm, "FA_MY_W_STRAFE_", id);
  fa.my_w_focus        = loadAi(vm, "FA_MY_W_FOCUS_", id);
  fa.my_w_nofocus      = loadAi(vm, "FA_MY_W_NOFOCUS_", id);
  fa.my_g_combo        = loadAi(vm, "FA_MY_G_COMBO_", id);
  fa.my_g_runto        = loadAi(vm, "FA_MY_G_RUNTO_", id);
  fa.my_g_strafe       = loadAi(vm, "FA_MY_G_STRAFE_", id);
  fa.my_g_focus        = loadAi(vm, "FA_MY_G_FOCUS_", id);
  fa.my_fk_focus       = loadAi(vm, "FA_MY_FK_FOCUS_", id);
  fa.my_g_fk_nofocus   = loadAi(vm, "FA_MY_G_FK_NOFOCUS_", id);
  fa.my_fk_focus_far   = loadAi(vm, "FA_MY_FK_FOCUS_FAR_", id);
  fa.my_fk_nofocus_far = loadAi(vm, "FA_MY_FK_NOFOCUS_FAR_", id);
  fa.my_fk_focus_mag   = loadAi(vm, "FA_MY_FK_FOCUS_MAG_", id);
  fa.my_fk_nofocus_mag = loadAi(vm, "FA_MY_FK_NOFOCUS_MAG_", id);
  return fa;
}

skarda::IFightAi FightAi::loadAi(skarda::DaedalusVm& vm, std::string_view prefix, size_t id) {
  skarda::IFightAi ret;
  // Prefix "FA_MY_W_COMBO_" with id 3 looks up FA_MY_W_COMBO_3.
  const std::string name = std::string(prefix) + std::to_string(id);
  skarda::DaedalusSymbol* sym = vm.find_symbol_by_name(name);
  if (sym == nullptr) return ret;
  const skarda::DaedalusSymbol* move = vm.find_symbol_by_name("C_FIGHTAI.MOVE");
  if (move == nullptr) return ret;
  try {
    auto inst = vm.init_opaque_instance(sym);
    // Bounded by both the script's array and the host's, so neither is overrun if their lengths
    // differ; moves beyond the script's count keep their default.
    const uint32_t n = std::min(move->count(), skarda::IFightAi::move_count);
    for (uint32_t i = 0; i < n; ++i)
      ret.move[i] = skarda::FightAiMove(move->get_int(uint16_t(i), inst.get()));
  } catch (const skarda::DaedalusScriptError&) {
    // A fresh record is returned so that moves copied before the error are not kept as half a
    // list.
    return skarda::IFightAi{};
  }
  return ret;
}
