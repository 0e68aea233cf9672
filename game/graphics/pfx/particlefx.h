#pragma once

#include "graphics/material.h"
#include "graphics/visualfx.h"

#include <Vantor/math/basicpoint.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace skarda {
class IParticleEffect;
class VirtualObject;
}  // namespace skarda
namespace Vantor {
class Texture2d;
}
class PfxEmitterMesh;

// A particle effect definition, immutable once built and shared by pointer.
class ParticleFx {
 public:
  enum class EmitterType : uint8_t { Point = 0, Line = 1, Box = 2, Circle = 3, Sphere = 4, Mesh = 5 };
  enum class Dir : uint8_t { Rand = 0, Dir = 1, Target = 2 };
  enum class Frame : uint8_t { World = 0, Object = 1, Node = 2 };
  enum class Distribution : uint8_t { Rand = 0, Dir = 1, Uniform = 2, Walk = 3 };
  enum class Orientation : uint8_t { None = 0, Velocity = 1, Velocity3d = 2 };
  using KeyList = std::vector<float>;

  ParticleFx() = default;
  ParticleFx(const skarda::IParticleEffect& src, std::string_view name);
  ParticleFx(const Material& mat, const skarda::VirtualObject& vob);
  ParticleFx(const ParticleFx& base, const VisualFx::Key& key);
  ParticleFx(const ParticleFx&) = default;

  bool isDecal() const { return ppsValue < 0; }
  bool hasTrails() const { return trlTexture != nullptr && trlWidth != 0 && trlFadeSpeed > 0; }
  uint64_t maxLifetime() const;
  float maxPps() const;
  uint64_t effectPrefferedTime() const;
  float ppsScale(uint64_t time) const;
  float shpScale(uint64_t time) const;

  std::string dbgName;
  float ppsValue = 0;
  KeyList ppsScaleKeys;
  bool ppsIsLooping               = false;
  bool ppsIsSmooth                = false;
  float ppsFPS                    = 0;
  const ParticleFx* ppsCreateEm   = nullptr;
  uint64_t ppsCreateEmDelay       = 0;
  EmitterType shpType             = EmitterType::Point;
  Frame shpFOR                    = Frame::Object;
  Vantor::Vec3 shpOffsetVec;
  Distribution shpDistribType     = Distribution::Rand;
  float shpDistribWalkSpeed       = 0;
  bool shpIsVolume                = false;
  Vantor::Vec3 shpDim;
  const PfxEmitterMesh* shpMesh   = nullptr;
  std::string shpMesh_S;
  bool shpMeshRender              = false;
  KeyList shpScaleKeys;
  bool shpScaleIsLooping          = false;
  bool shpScaleIsSmooth           = false;
  float shpScaleFPS               = 0;
  Dir dirMode                     = Dir::Rand;
  Frame dirFOR                    = Frame::Object;
  Frame dirModeTargetFOR          = Frame::Object;
  Vantor::Vec3 dirModeTargetPos;
  float dirAngleHead              = 0;
  float dirAngleHeadVar           = 0;
  float dirAngleElev              = 0;
  float dirAngleElevVar           = 0;
  float velAvg                    = 0;
  float velVar                    = 0;
  float lspPartAvg                = 0;
  float lspPartVar                = 0;
  Vantor::Vec3 flyGravity;
  bool flyCollDet                 = false;
  Material visMaterial;
  Orientation visOrientation      = Orientation::None;
  bool visTexIsQuadPoly           = true;
  float visTexAniFPS              = 0;
  bool visTexAniIsLooping         = false;
  Vantor::Vec3 visTexColorStart;
  Vantor::Vec3 visTexColorEnd;
  Vantor::Vec2 visSizeStart;
  float visSizeEndScale           = 0;
  float visAlphaStart             = 0;
  float visAlphaEnd               = 0;
  bool visYawAlign                = false;
  bool visZBias                   = false;
  const Vantor::Texture2d* trlTexture = nullptr;
  float trlFadeSpeed              = 0;
  float trlWidth                  = 0;
  const Vantor::Texture2d* mrkTexture = nullptr;
  float mrkFadeSpeed              = 0;
  float mrkSize                   = 0;
  std::string flockMode;
  float flockStrength             = 0;
  bool useEmittersFOR             = true;
  std::string timeStartEnd_S;
  bool m_bIsAmbientPFX            = false;
  uint64_t prefferedTime          = 0;

 private:
  static float fetchScaleKey(uint64_t time, const KeyList& keys, float fps, bool smooth, bool loop);
};
