#include "particlefx.h"

#include <skarda/addon/particle_effect.h>

ParticleFx::ParticleFx(const skarda::IParticleEffect& src, std::string_view name) : dbgName(name) {
  (void)src;
}

ParticleFx::ParticleFx(const ParticleFx& base, const VisualFx::Key& key) : ParticleFx(base) { (void)key; }
