#include "visualfxdefinitions.h"

#include "morrak.h"

#include <Vantor/utility/log.h>
#include <skarda/addon/effect_base.h>
#include <skarda/script_errors.h>
#include <skarda/vm.h>

VisualFxDefinitions::VisualFxDefinitions()
    : vm(Morrak::inst()->createCindrelVm("VisualFx.dat", ScriptLang::NONE)) {}

VisualFxDefinitions::~VisualFxDefinitions() = default;

const VisualFx* VisualFxDefinitions::get(std::string_view name) {
  const std::string key(name);
  if (auto it = vfx.find(key); it != vfx.end()) return it->second.get();
  if (vm == nullptr || name.empty()) return nullptr;

  skarda::DaedalusSymbol* sym = vm->find_symbol_by_name(name);
  if (sym == nullptr) {
    Vantor::Log::e("invalid visual effect: \"", name, "\"");
    return nullptr;
  }
  auto rec = std::make_shared<skarda::IEffectBase>();
  try {
    vm->init_instance(rec, sym);
  } catch (const skarda::DaedalusScriptError&) {
    return nullptr;
  }
  // The empty entry goes in first: an effect that asks for itself while it is built gets null
  // instead of building itself again.
  vfx.emplace(key, nullptr);
  std::unique_ptr<VisualFx> built;
  try {
    built = std::make_unique<VisualFx>(*rec, *vm, name);
  } catch (...) {
    // A failed build is not remembered: the next request tries again.
    vfx.erase(key);
    throw;
  }
  auto& slot = vfx[key];
  slot       = std::move(built);
  return slot.get();
}
