#include "particlefx.h"

#include "utils/saturate.h"

#include <skarda/addon/particle_effect.h>
#include <skarda/world/visual.h>
#include <skarda/world/vob.h>

#include <algorithm>

ParticleFx::ParticleFx(const skarda::IParticleEffect& src, std::string_view name) : dbgName(name) {
  (void)src;
}

ParticleFx::ParticleFx(const Material& mat, const skarda::VirtualObject& vob) {
  dbgName          = vob.visual != nullptr ? vob.visual->name : std::string();
  ppsValue         = -1;
  lspPartAvg       = 1000;
  dirMode          = Dir::Dir;
  visTexColorStart = {255, 255, 255};
  visTexColorEnd   = {255, 255, 255};
  if (auto* d = dynamic_cast<const skarda::VisualDecal*>(vob.visual.get()))
    visSizeStart = Vantor::Vec2{d->dimension.x * 2, d->dimension.y * 2};
  visOrientation  = Orientation::None;
  visMaterial     = mat;
  shpFOR          = Frame::World;
  visYawAlign     = vob.sprite_camera_facing_mode == skarda::SpriteAlignment::YAW;
  dirFOR          = Frame::World;
  dirAngleElev    = 90;
  visAlphaEnd     = 1;
  useEmittersFOR  = true;
  visSizeEndScale = 1;
  visAlphaStart   = 1;
  visZBias        = vob.bias != 0;
}

ParticleFx::ParticleFx(const ParticleFx& base, const VisualFx::Key& key) : ParticleFx(base) { (void)key; }

uint64_t ParticleFx::maxLifetime() const {
  return saturateCast<uint64_t>(lspPartAvg + lspPartVar);
}

float ParticleFx::maxPps() const {
  if (isDecal()) return 1;
  if (ppsScaleKeys.empty()) return ppsValue;
  float k = 0;
  for (float v : ppsScaleKeys) k = std::max(k, v);
  return ppsValue * k;
}

uint64_t ParticleFx::effectPrefferedTime() const {
  const uint64_t own = prefferedTime == 0 ? 1 : prefferedTime;
  if (ppsCreateEm == nullptr) return own;
  return std::max(own, ppsCreateEmDelay + ppsCreateEm->effectPrefferedTime());
}

float ParticleFx::ppsScale(uint64_t time) const {
  return std::max(0.f, fetchScaleKey(time, ppsScaleKeys, ppsFPS, ppsIsSmooth, ppsIsLooping));
}

float ParticleFx::shpScale(uint64_t time) const {
  return fetchScaleKey(time, shpScaleKeys, shpScaleFPS, shpScaleIsSmooth, shpScaleIsLooping);
}

float ParticleFx::fetchScaleKey(uint64_t time, const KeyList& keys, float fps, bool smooth, bool loop) {
  if (keys.empty()) return 1;
  const uint64_t t    = saturateCast<uint64_t>(float(time) * fps);
  const uint64_t f    = t / 1000;
  const float frac    = float(t % 1000) / 1000.f;
  const size_t n      = keys.size();
  const size_t a      = loop ? size_t(f % n) : size_t(std::min<uint64_t>(f, n - 1));
  const size_t b      = loop ? size_t((f + 1) % n) : size_t(std::min<uint64_t>(f + 1, n - 1));
  if (smooth) return keys[a] + (keys[b] - keys[a]) * frac;
  return frac < 0.5f ? keys[a] : keys[b];
}
