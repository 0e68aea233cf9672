#include "particlesdefinitions.h"

#include "morrak.h"

#include <Vantor/utility/log.h>
#include <skarda/vm.h>

ParticlesDefinitions::ParticlesDefinitions()
    : vm(Morrak::inst()->createCindrelVm("ParticleFx.dat", ScriptLang::NONE)) {}

ParticlesDefinitions::~ParticlesDefinitions() = default;

const ParticleFx* ParticlesDefinitions::get(std::string_view name, bool relaxed) {
  // No particle system can be built yet, so every name is one the table cannot give.
  if (vm == nullptr || name.empty()) return nullptr;
  if (!relaxed) Vantor::Log::e("invalid particle system: \"", name, "\"");
  return nullptr;
}

const ParticleFx* ParticlesDefinitions::get(const ParticleFx* base, const VisualFx::Key* key) {
  // Variants need the particle fields; until they exist a key changes nothing.
  (void)key;
  return base;
}
