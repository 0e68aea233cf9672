#pragma once

#include <skarda/addon/spell.h>

#include <memory>
#include <string_view>
#include <vector>

namespace skarda {
class DaedalusVm;
}

// The spell records of the game script, found by their short name ("firebolt" for SPELL_FIREBOLT).
class SpellDefinitions final {
 public:
  // Initialises every spell instance; a script error doing so leaves the constructor.
  explicit SpellDefinitions(skarda::DaedalusVm& vm);

  // The shared empty record (spell type 0) when the script has no such spell.
  const skarda::ISpell& find(std::string_view name) const;

 private:
  skarda::DaedalusVm& vm;
  std::vector<std::shared_ptr<skarda::ISpell>> spl;
};
