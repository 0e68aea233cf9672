#pragma once

#include <Vantor/math/matrix.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class Bullet;
class PfxEmitter;
class World;

// A visual effect running in the world. This form keeps its running time and whether it is on;
// the effect layer adds its particles, sounds and lights.
class Effect {
 public:
  Effect() = default;
  explicit Effect(uint64_t preferredTime) : prefTime(preferredTime) {}
  // The particles of one emitter, attached to a node of a model (none for a free effect); it
  // runs as long as the emitter's effect wants.
  Effect(PfxEmitter&& pfx, std::string_view node);
  void setObjMatrix(const Vantor::Matrix4x4& m);
  const PfxEmitter* emitter() const { return pfx.get(); }
  std::string_view nodeName() const { return node; }

  void setBullet(Bullet* b, World& /*owner*/) { bullet = b; }
  void setActive(bool a);
  bool isActive() const { return active; }
  void tick(uint64_t dt) { runTime += dt; }
  // How long the effect wants to run, ms.
  uint64_t effectPrefferedTime() const { return prefTime; }
  uint64_t timeRun() const { return runTime; }

 private:
  uint64_t prefTime = 0;
  uint64_t runTime  = 0;
  Bullet* bullet    = nullptr;
  bool active       = true;
  // Shared: effects are copied into the world's views of its running effects.
  std::shared_ptr<PfxEmitter> pfx;
  std::string node;
};
