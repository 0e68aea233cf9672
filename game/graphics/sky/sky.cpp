/*
 * Turns a time of day into the sun's direction and colour and an ambient level, and picks the
 * cloud, sun and moon textures of a world. The constructor resolves the textures once and puts
 * black in place of a missing one, so the image getters can dereference their pointers. isNight
 * reads the direction that updateLight leaves behind, so updateLight has to run first;
 * cloudsOffset follows the scene's tick count instead.
 */
#include "sky.h"

#include "game/gametime.h"
#include "graphics/sceneglobals.h"
#include "morrak.h"
#include "resources.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr uint64_t dayMs = uint64_t(dayMilis);

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

const Vantor::Texture2d* loadOrBlack(std::string_view name) {
  const Vantor::Texture2d* t = Resources::loadTexture(name, false);
  if (t == nullptr || t == &Resources::fallbackTexture()) return &Resources::fallbackBlack();
  return t;
}

std::string_view setting(std::string_view key, std::string_view def) {
  if (Morrak::inst() == nullptr) return def;
  const std::string_view v = Morrak::settingsGetS("SKY_OUTDOOR", key);
  return v.empty() ? def : v;
}

}  // namespace

Sky::Sky(const SceneGlobals& scene, const World& world) : scene(scene) {
  const std::string name = skyName(world.name());
  for (uint64_t i = 0; i < 2; ++i) {
    clouds[0].lay[i] = skyTexture(name, true, i);
    clouds[1].lay[i] = skyTexture(name, false, i);
  }
  sunImg  = loadOrBlack(upper(setting("zSunName", "unsun5.tga")));
  moonImg = loadOrBlack(upper(setting("zMoonName", "moon.tga")));
}

Sky::~Sky() {
  sun.colorAniList.clear();
  sun.rangeAniScale.clear();
}

std::string Sky::skyName(std::string_view worldName) {
  // Without a dot rfind gives npos, and substr then keeps the whole name.
  const size_t dot = worldName.rfind('.');
  return upper(worldName.substr(0, dot));
}

std::string Sky::layerTextureName(std::string_view worldName, bool day, uint64_t id) {
  std::string n = day ? "SKYDAY_" : "SKYNIGHT_";
  if (!worldName.empty()) {
    n += worldName;
    n += '_';
  }
  n += "LAYER" + std::to_string(id) + "_A0.TGA";
  return upper(n);
}

const Vantor::Texture2d* Sky::implSkyTexture(std::string_view name, bool day, uint64_t id) {
  const Vantor::Texture2d* t = Resources::loadTexture(layerTextureName(name, day, id), false);
  // The fallback counts as not found, so that skyTexture can try its next candidate.
  if (t == &Resources::fallbackTexture()) return nullptr;
  return t;
}

const Vantor::Texture2d* Sky::skyTexture(std::string_view name, bool day, uint64_t id) {
  if (!name.empty())
    if (auto t = implSkyTexture(name, day, id)) return t;
  if (auto t = implSkyTexture("", day, id)) return t;
  return &Resources::fallbackBlack();
}

float Sky::elevation(uint64_t now) {
  const double t = double(now);
  // Linear pieces that meet at their ends: -1 at 0, 0 at 17100000 (4:45), 1 at 47340000 (13:09), 0
  // at 77580000 (21:33), and -1 again at 86400000.
  if (now < 17100000) return float(t / 17100000.0 - 1.0);
  if (now < 47340000) return float((t - 17100000.0) / 30240000.0);
  if (now < 77580000) return float(1.0 - (t - 47340000.0) / 30240000.0);
  return float(-(t - 77580000.0) / 8820000.0);
}

void Sky::updateLight(uint64_t now) {
  now %= dayMs;
  const float e   = elevation(now);
  // At time 0 f is 0.25 and the angle 270 degrees, so x is 0.56 and z 0; half a day later x is
  // -0.56.
  const double f  = std::fmod(double(now) / double(dayMs) + 0.25, 1.0);
  const double a  = (360.0 - 360.0 * f) * std::numbers::pi / 180.0;
  sun.setDir(float(-std::sin(a) * 0.56), e, float(std::cos(a) * 0.56));
  sun.setColor(Vantor::Vec3(GSunIntensity, GSunIntensity, GSunIntensity));

  // Smooth step over a height of 0 to 0.01. The constants below reduce to 0.102 times the bracket:
  // about 4156 by day and 0.0104 at night, so the ambient never reaches zero.
  float s            = std::clamp(sun.dir().y / 0.01f, 0.f, 1.f);
  s                  = s * s * (3.f - 2.f * s);
  const float ground = 0.3f;
  const float amb =
      ground * (40743.664f * s + 0.10185916f) * 0.68f * 0.5f * 6.2831855f * 0.31830987f * 0.5f;
  ambient = Vantor::Vec3(amb, amb, amb);
}

float Sky::isNight() const {
  return 1.f - std::clamp((sun.dir().y + 0.18f) / 0.18f, 0.f, 1.f);
}

Vantor::Vec2 Sky::cloudsOffset(int layer) const {
  const uint64_t t      = scene.tickCount;
  const uint64_t period = layer == 0 ? 90000 : 270000;
  // The remainder is taken on integers, so a large tick count costs no float precision.
  return Vantor::Vec2(float(t % period) / float(period), 0);
}
