#pragma once

#include "graphics/visualfx.h"

#include <Vantor/math/basicpoint.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace skarda {
class IParticleEffect;
}

// A particle system as the particle script defines it. Only its name is kept so far; the fields
// come with the particle subsystem.
class ParticleFx {
 public:
  ParticleFx() = default;
  ParticleFx(const skarda::IParticleEffect& src, std::string_view name);
  // The variant of `base` a visual-effect key asks for; the key's overrides come with the effects.
  ParticleFx(const ParticleFx& base, const VisualFx::Key& key);

  // The emitter shape's scale at a time since the effect started: 1 while the effect has no keys.
  float shpScale(uint64_t /*timeMs*/) const { return 1.f; }

  std::string dbgName;
  // The emitter shape's dimensions, cm.
  Vantor::Vec3 shpDim;

  // Whether the effect draws particles with a texture, and whether it leaves trails; an effect
  // with neither shows nothing.
  bool visTexture = false;
  bool trlTexture = false;
  // Time between the emitter switching on and its first particles, ms.
  uint64_t ppsCreateEmDelay = 0;
  // The longest a particle lives, ms; the effect's preferred duration until the keys come.
  uint64_t maxLifetime = 0;
  uint64_t effectPrefferedTime() const { return maxLifetime; }
};
