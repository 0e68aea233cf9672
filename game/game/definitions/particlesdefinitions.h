#pragma once

#include "graphics/pfx/particlefx.h"
#include "graphics/visualfx.h"

#include <memory>
#include <string_view>

namespace skarda {
class DaedalusVm;
}

// The table read from "ParticleFx.dat". The machine over the script stays for the table's lifetime, since
// entries are built from it on demand; the entries themselves come with the script bindings.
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
  std::unique_ptr<skarda::DaedalusVm> vm;
};
