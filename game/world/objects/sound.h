#pragma once

#include "sound/worldsound.h"

#include <Vantor/math/basicpoint.h>

#include <cstdint>
#include <memory>
#include <string_view>

class World;

// A handle of a sound playing in the world. The world sound keeps its own reference, so dropping
// the handle lets a playing sound go on to its end. Every setter does nothing on an empty handle.
class Sound {
 public:
  enum Type : uint8_t {
    T_Regular = 0,
    T_3D      = 1,
  };

  Sound() = default;
  // Made and registered with the world sound, not started. Empty when the listener is out of
  // range, when a single-instance sound of that name still plays or when nothing loads.
  Sound(World& owner, Type type, std::string_view name, const Vantor::Vec3& pos, float range, bool freeSlot);
  Sound(const std::shared_ptr<WorldSound::Effect>& val, const Vantor::Vec3& pos) : val(val), pos(pos) {}
  Sound(Sound&& other) noexcept : val(std::move(other.val)), pos(other.pos) {}
  Sound& operator=(Sound&& other) noexcept {
    std::swap(val, other.val);
    std::swap(pos, other.pos);
    return *this;
  }
  Sound(const Sound&)            = delete;
  Sound& operator=(const Sound&) = delete;

  bool isEmpty() const { return val == nullptr || val->eff.isEmpty(); }
  bool isFinished() const { return val == nullptr || val->eff.isFinished(); }
  void play();
  void setPosition(const Vantor::Vec3& p);
  void setPosition(float x, float y, float z) { setPosition(Vantor::Vec3{x, y, z}); }
  const Vantor::Vec3& position() const { return pos; }
  void setVolume(float v);
  void setOcclusion(float o);
  float volume() const { return val != nullptr ? val->vol : 0.f; }
  void setLooping(bool l);
  void setAmbient(bool a);
  void setActive(bool a);
  uint64_t effectPrefferedTime() const { return val != nullptr ? val->eff.timeLength() : 0; }

  // The default range of world sounds, cm.
  static constexpr float defaultRange = 3500.f;

  // The shared effect, for the world sound's own lists.
  const std::shared_ptr<WorldSound::Effect>& effect() const { return val; }

 private:
  std::shared_ptr<WorldSound::Effect> val;
  Vantor::Vec3 pos;
};
