#include "particlesdefinitions.h"

#include "morrak.h"

#include <Vantor/utility/log.h>
#include <skarda/addon/particle_effect.h>
#include <skarda/vm.h>

namespace {

bool endsInPfx(std::string_view n) {
  if (n.size() < 4) return false;
  const std::string_view tail = n.substr(n.size() - 4);
  auto up                     = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; };
  return tail[0] == '.' && up(tail[1]) == 'P' && up(tail[2]) == 'F' && up(tail[3]) == 'X';
}

}  // namespace

ParticlesDefinitions::ParticlesDefinitions()
    : vm(Morrak::inst()->createCindrelVm("ParticleFx.dat", ScriptLang::NONE)) {}

ParticlesDefinitions::~ParticlesDefinitions() = default;

const ParticleFx* ParticlesDefinitions::get(std::string_view name, bool relaxed) {
  if (name.empty()) return nullptr;
  // Visuals name their particle system with or without the file suffix; both mean one system.
  while (name.size() > 3 && endsInPfx(name)) name.remove_suffix(4);

  std::lock_guard<std::recursive_mutex> guard(sync);
  const std::string key(name);
  if (auto it = pfx.find(key); it != pfx.end()) return it->second.get();
  if (vm == nullptr || name.empty()) return nullptr;

  skarda::DaedalusSymbol* sym = vm->find_symbol_by_name(name);
  if (sym == nullptr) {
    if (!relaxed) Vantor::Log::e("invalid particle system: \"", name, "\"");
    return nullptr;
  }
  auto rec = std::make_shared<skarda::IParticleEffect>();
  vm->init_instance(rec, sym);
  // The empty entry goes in first: a definition whose chained emitter names itself, or a ring of
  // them, gets null for the name under construction instead of recursing without end.
  pfx.emplace(key, nullptr);
  std::unique_ptr<ParticleFx> built;
  try {
    built = std::make_unique<ParticleFx>(*rec, name);
  } catch (...) {
    // A failed build is not remembered: the next request tries again.
    pfx.erase(key);
    throw;
  }
  auto& slot = pfx[key];
  slot       = std::move(built);
  return slot.get();
}

const ParticleFx* ParticlesDefinitions::get(const ParticleFx* base, const VisualFx::Key* key) {
  if (base == nullptr || key == nullptr) return base;
  std::lock_guard<std::recursive_mutex> guard(sync);
  // One key yields the variant built first, whatever base later requests bring.
  auto& slot = pfxKey[key];
  if (slot == nullptr) slot = std::make_unique<ParticleFx>(*base, *key);
  return slot.get();
}
