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

// One particle effect: rate, shape, start direction, flight and the look of its billboards over
// their life. Built once (from the particle script, from a decal object or as the variant a
// visual-effect key asks for) and then only read; buckets find their particles by its address.
class ParticleFx {
 public:
  enum EmitterType : uint8_t {
    Point  = 0,
    Line   = 1,
    Box    = 2,
    Circle = 3,
    Sphere = 4,
    Mesh   = 5,
  };
  enum class Dir : uint8_t {
    Rand   = 0,
    Dir    = 1,
    Target = 2,
  };
  enum class Frame : uint8_t {
    World  = 0,
    Object = 1,
    Node   = 2,
  };
  enum class Distribution : uint8_t {
    Rand    = 0,
    Dir     = 1,
    Uniform = 2,
    Walk    = 3,
  };
  enum class Orientation : uint8_t {
    None       = 0,
    Velocity   = 1,
    Velocity3d = 2,
  };
  using KeyList = std::vector<float>;

  ParticleFx() = default;
  ParticleFx(const skarda::IParticleEffect& src, std::string_view name);
  // The definition of a decal object, drawn as one still billboard.
  ParticleFx(const Material& mat, const skarda::VirtualObject& vob);
  // The variant of `base` that a visual-effect key asks for.
  ParticleFx(const ParticleFx& base, const VisualFx::Key& key);
  ParticleFx(const ParticleFx&) = default;
  ParticleFx& operator=(const ParticleFx&) = default;

  bool isDecal() const { return ppsValue < 0; }
  bool hasTrails() const { return trlTexture != nullptr && trlWidth != 0 && trlFadeSpeed > 0; }
  uint64_t maxLifetime() const;
  float maxPps() const;
  // How long one pass of the effect with its chained emitters plays, ms; at least 1.
  uint64_t effectPrefferedTime() const;
  // The rate factor at a time of the emitter, ms; never below 0.
  float ppsScale(uint64_t time) const;
  // The shape factor at a time of the emitter, ms.
  float shpScale(uint64_t time) const;

  std::string dbgName;
  float ppsValue = 0;
  KeyList ppsScaleKeys;
  bool ppsIsLooping             = false;
  bool ppsIsSmooth              = false;
  float ppsFPS                  = 0;
  const ParticleFx* ppsCreateEm = nullptr;
  uint64_t ppsCreateEmDelay     = 0;

  EmitterType shpType = Point;
  Frame shpFOR        = Frame::Object;
  Vantor::Vec3 shpOffsetVec;
  Distribution shpDistribType = Distribution::Rand;
  float shpDistribWalkSpeed   = 0;
  bool shpIsVolume            = false;
  Vantor::Vec3 shpDim;
  const PfxEmitterMesh* shpMesh = nullptr;
  std::string shpMesh_S;
  bool shpMeshRender = false;
  KeyList shpScaleKeys;
  bool shpScaleIsLooping = false;
  bool shpScaleIsSmooth  = false;
  float shpScaleFPS      = 0;

  Dir dirMode            = Dir::Rand;
  Frame dirFOR           = Frame::Object;
  Frame dirModeTargetFOR = Frame::Object;
  Vantor::Vec3 dirModeTargetPos;
  float dirAngleHead    = 0;
  float dirAngleHeadVar = 0;
  float dirAngleElev    = 0;
  float dirAngleElevVar = 0;

  float velAvg     = 0;
  float velVar     = 0;
  float lspPartAvg = 0;
  float lspPartVar = 0;
  Vantor::Vec3 flyGravity;
  bool flyCollDet = false;

  Material visMaterial;
  Orientation visOrientation = Orientation::None;
  bool visTexIsQuadPoly      = true;
  float visTexAniFPS         = 0;
  bool visTexAniIsLooping    = false;
  Vantor::Vec3 visTexColorStart;
  Vantor::Vec3 visTexColorEnd;
  Vantor::Vec2 visSizeStart;
  float visSizeEndScale = 0;
  float visAlphaStart   = 0;
  float visAlphaEnd     = 0;
  bool visYawAlign      = false;
  bool visZBias         = false;

  const Vantor::Texture2d* trlTexture = nullptr;
  float trlFadeSpeed                  = 0;
  float trlWidth                      = 0;
  const Vantor::Texture2d* mrkTexture = nullptr;
  float mrkFadeSpeed                  = 0;
  float mrkSize                       = 0;

  std::string flockMode;
  float flockStrength = 0;
  bool useEmittersFOR = true;
  std::string timeStartEnd_S;
  bool m_bIsAmbientPFX = false;

  uint64_t prefferedTime = 0;

  // Keyword and list parsers of the particle script's texts; public for the key variants.
  static KeyList loadArr(std::string_view src);
  static EmitterType loadEmitType(std::string_view src);
  static Frame loadFrameType(std::string_view src);
  static Distribution loadDistribType(std::string_view src);
  static Dir loadDirType(std::string_view src);
  static Orientation loadOrientation(std::string_view src);
  // The factor of a key list at a time, ms; 1 without keys.
  static float fetchScaleKey(uint64_t time, const KeyList& keys, float fps, bool smooth, bool loop);
  // One pass over `keys` at `fps` keys a second, ms: 0 without keys, past 2^32 or without a rate.
  static uint64_t calcPrefferedTimeSingle(const KeyList& keys, float fps);

 private:
  static const Vantor::Texture2d* loadTexture(std::string_view name);
  uint64_t calcPrefferedTimeSingle() const;
};
