#pragma once

#include "graphics/lightsource.h"

#include <Vantor/math/basicpoint.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace Vantor {
class Texture2d;
}

class SceneGlobals;
class World;

// The world's sky: the sun by the time of day, the light levels it gives, and the cloud, star, sun
// and moon textures of the world.
class Sky {
 public:
  struct State {
    const Vantor::Texture2d* lay[2] = {};
  };

  Sky(const SceneGlobals& scene, const World& world);
  ~Sky();
  Sky(const Sky&)            = delete;
  Sky& operator=(const Sky&) = delete;

  // `now`: the time of day in milliseconds.
  void updateLight(uint64_t now);
  float isNight() const;
  Vantor::Vec2 cloudsOffset(int layer) const;

  const LightSource& sunLight() const { return sun; }
  const Vantor::Vec3& ambientLight() const { return ambient; }
  const State& dayClouds() const { return clouds[0]; }
  const State& nightClouds() const { return clouds[1]; }
  const Vantor::Texture2d& sunImage() const { return *sunImg; }
  const Vantor::Texture2d& moonImage() const { return *moonImg; }

  // The texture of a cloud layer: the world's own, then the generic one, then black.
  const Vantor::Texture2d* skyTexture(std::string_view name, bool day, uint64_t id);
  const Vantor::Texture2d* implSkyTexture(std::string_view name, bool day, uint64_t id);
  // The name a layer's texture is looked up under; an empty world name gives the generic one.
  static std::string layerTextureName(std::string_view worldName, bool day, uint64_t id);
  // The world's file name cut at its last '.', upper-cased.
  static std::string skyName(std::string_view worldName);

  // The elevation term of the sun for a time of day in milliseconds.
  static float elevation(uint64_t now);

  static constexpr float GSunIntensity  = 128000.f;
  static constexpr float GMoonIntensity = 0.32f;

 private:
  LightSource sun;
  Vantor::Vec3 ambient;
  const SceneGlobals& scene;
  State clouds[2];
  const Vantor::Texture2d* sunImg  = nullptr;
  const Vantor::Texture2d* moonImg = nullptr;
};
