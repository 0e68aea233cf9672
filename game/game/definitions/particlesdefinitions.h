#pragma once

#include "graphics/pfx/particlefx.h"
#include "graphics/visualfx.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace skarda {
class DaedalusVm;
}

// The particle systems of "ParticleFx.dat". The machine stays for the table's lifetime: a system is built
// on its first request and kept until the table goes. Both getters may be called from any thread.
class ParticlesDefinitions final {
 public:
  // Throws what loading the script throws.
  ParticlesDefinitions();
  ~ParticlesDefinitions();
  ParticlesDefinitions(const ParticlesDefinitions&)            = delete;
  ParticlesDefinitions& operator=(const ParticlesDefinitions&) = delete;

  // The particle system of that name, or null; `relaxed` keeps a missing name out of the log.
  const ParticleFx* get(std::string_view name, bool relaxed);
  // The variant of `base` a visual-effect key asks for; `base` itself while either is null.
  const ParticleFx* get(const ParticleFx* base, const VisualFx::Key* key);

 private:
  std::recursive_mutex sync;
  std::unique_ptr<skarda::DaedalusVm> vm;
  std::unordered_map<std::string, std::unique_ptr<ParticleFx>> pfx;
  std::unordered_map<const VisualFx::Key*, std::unique_ptr<ParticleFx>> pfxKey;
};
