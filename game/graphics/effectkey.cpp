// Applying a key: the child chain, then the particles (or a global screen effect), the light, the
// sound and the collision zone that the key or the definition names.
#include "effect.h"

#include "graphics/pfx/particlefx.h"
#include "morrak.h"
#include "world/world.h"

#include <Vantor/utility/log.h>

#include <memory>

namespace {

Vantor::Vec3 translation(const Vantor::Matrix4x4& m) { return {m.at(3, 0), m.at(3, 1), m.at(3, 2)}; }

bool isGlobalEffect(std::string_view name) {
  return name == "time.slw" || name == "morph.fov" || name == "screenblend.scx" || name == "earthquake.eqk";
}

}  // namespace

void Effect::setKey(World& world, SpellFxKey k, int32_t level) {
  if (next != nullptr) next->setKey(world, k, 0);
  if (root == nullptr) return;

  key                   = root->key(k, level);
  const VisualFx* create = key != nullptr && key->emCreateFXID != nullptr ? key->emCreateFXID : root->emFXCreate;
  if (create == nullptr) {
    next.reset();
  } else if (next == nullptr || !next->is(*create)) {
    auto child = std::make_unique<Effect>(*create, world, translation(pos), k);
    child->setActive(active);
    if (child->looped != looped) child->setLooped(looped);
    if (pose != nullptr && skeleton != nullptr) child->bindAttaches(*pose, *skeleton);
    next = std::move(child);
  }

  setupPfx(world);
  setupLight(world);
  setupSfx(world);
  setupCollision(world);
  syncAttachesSingle(pos);
}

void Effect::setupPfx(World& world) {
  if (isGlobalEffect(root->visName_S)) {
    const uint64_t len = key != nullptr && key->emFXLifeSpan != 0 ? key->emFXLifeSpan : root->emFXLifeSpan;
    gfx = world.addGlobalEffect(root->visName_S, len, root->userString, 5);
    return;
  }
  Morrak* game = Morrak::inst();
  if (game == nullptr) return;
  const ParticleFx* base = root->visName_S.empty() ? nullptr : game->loadParticleFx(root->visName_S, false);
  if (key != nullptr && key->visName != nullptr) base = key->visName;
  const ParticleFx* fx = game->loadParticleFx(base, key);
  if (fx == nullptr) return;

  pfx = PfxEmitter(world, fx);
  if (root->emTrjOriginNode == "=") pfx.setMesh(meshEmitter, pose);
  // The new slot starts without a target: particles aimed at one would turn to the emitter itself
  // after every key change of an effect whose owner set a target before.
  pfx.setTarget(target);
  pfx.setActive(active);
  pfx.setLooped(looped);
}

void Effect::setupLight(World& world) {
  const std::string& preset =
      key != nullptr && !key->lightPresetName.empty() ? key->lightPresetName : root->lightPresetName;
  if (preset.empty()) {
    light = LightGroup::Light();
    return;
  }
  light = world.addLight(preset);
  light.setPosition(translation(pos));
  if (key != nullptr && key->lightRange > 0) light.setRange(key->lightRange);
}

void Effect::setupSfx(World& world) {
  const bool fromKey       = key != nullptr && !key->sfxID.empty();
  const std::string& name  = fromKey ? key->sfxID : root->sfxID;
  const bool ambient       = fromKey ? key->sfxIsAmbient != 0 : root->sfxIsAmbient;
  // A sound already playing keeps playing.
  if (name.empty()) return;
  sfx = Sound(world, Sound::T_Regular, name, translation(pos), 2500.f, false);
  sfx.setAmbient(ambient);
  sfx.play();
}
