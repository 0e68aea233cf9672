#pragma once

#include <skarda/addon/fight_ai.h>

#include <cstddef>
#include <string_view>
#include <vector>

namespace skarda {
class DaedalusVm;
}

// The fight-AI move lists read from "Fight.dat", indexed by fight-AI id. The moves are copied out of
// the script, so the machine is dropped once the constructor is done.
class FightAi final {
 public:
  struct FA {
    skarda::IFightAi enemy_prehit;
    skarda::IFightAi enemy_stormprehit;
    skarda::IFightAi my_w_combo;
    skarda::IFightAi my_w_runto;
    skarda::IFightAi my_w_strafe;
    skarda::IFightAi my_w_focus;
    skarda::IFightAi my_w_nofocus;
    skarda::IFightAi my_g_combo;
    skarda::IFightAi my_g_runto;
    skarda::IFightAi my_g_strafe;
    skarda::IFightAi my_g_focus;
    skarda::IFightAi my_fk_focus;
    skarda::IFightAi my_g_fk_nofocus;
    skarda::IFightAi my_fk_focus_far;
    skarda::IFightAi my_fk_nofocus_far;
    skarda::IFightAi my_fk_focus_mag;
    skarda::IFightAi my_fk_nofocus_mag;
  };

  // Throws what loading the script throws.
  FightAi();
  ~FightAi();
  FightAi(const FightAi&)            = delete;
  FightAi& operator=(const FightAi&) = delete;

  // The lists of an id; a shared empty entry for an id beyond the table.
  const FA& operator[](size_t id) const;
  size_t size() const { return fAi.size(); }

 private:
  static FA loadAi(skarda::DaedalusVm& vm, size_t id);
  static skarda::IFightAi loadAi(skarda::DaedalusVm& vm, std::string_view prefix, size_t id);

  std::vector<FA> fAi;
};
