/*
 * Builds the sound-effect records once, at construction, and then serves lookups from the finished
 * map without going back to the script.
 */
#include "sounddefinitions.h"

#include "morrak.h"

#include <skarda/script_errors.h>
#include <skarda/vm.h>

SoundDefinitions::SoundDefinitions() {
  auto vm = Morrak::inst()->createCindrelVm("Sfx.dat", ScriptLang::NONE);
  vm->enumerate_instances_by_class_name("C_SFX", [this, &vm](skarda::DaedalusSymbol& sym) {
    auto rec = std::make_shared<skarda::ISoundEffect>();
    try {
      vm->init_instance(rec, &sym);
    } catch (const skarda::DaedalusScriptError&) {
      // An effect the script cannot build is left out: asking for it gives the empty record.
      return;
    }
    sfx.emplace(sym.name(), std::move(rec));
  });
}

SoundDefinitions::~SoundDefinitions() = default;

const skarda::ISoundEffect& SoundDefinitions::operator[](std::string_view name) const {
  auto it = sfx.find(std::string(name));
  if (it != sfx.end()) return *it->second;
  // An unknown name still gives a valid reference, because this empty record is static and
  // outlives the call.
  static const skarda::ISoundEffect none;
  return none;
}
