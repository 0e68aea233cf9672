#pragma once

#include <cstdint>

class Bullet;
class World;

// A visual effect running in the world. This form keeps its running time and whether it is on;
// the effect layer adds its particles, sounds and lights.
class Effect {
 public:
  Effect() = default;
  explicit Effect(uint64_t preferredTime) : prefTime(preferredTime) {}

  void setBullet(Bullet* b, World& /*owner*/) { bullet = b; }
  void setActive(bool a) { active = a; }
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
};
