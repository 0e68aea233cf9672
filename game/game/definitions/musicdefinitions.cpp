/*
 * Builds every music theme instance once at construction and later finds one by name through the
 * script's symbol table.
 */
#include "musicdefinitions.h"

#include "morrak.h"

#include <skarda/vm.h>

MusicDefinitions::MusicDefinitions() : vm(Morrak::inst()->createCindrelVm("Music.dat", ScriptLang::NONE)) {
  vm->enumerate_instances_by_class_name("C_MusicTheme", [this](skarda::DaedalusSymbol& sym) {
    auto rec = std::make_shared<skarda::IMusicTheme>();
    vm->init_instance(rec, &sym);
    themes.push_back(std::move(rec));
  });
}

MusicDefinitions::~MusicDefinitions() = default;

const skarda::IMusicTheme* MusicDefinitions::operator[](std::string_view name) const {
  if (vm == nullptr) return nullptr;
  const skarda::DaedalusSymbol* sym = vm->find_symbol_by_name(name);
  if (sym == nullptr) return nullptr;
  // Themes are matched by symbol index, so a name belonging to some other kind of symbol yields
  // null.
  for (const auto& t : themes)
    if (t->symbol_index() == sym->index()) return t.get();
  return nullptr;
}
