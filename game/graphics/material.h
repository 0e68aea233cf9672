#pragma once

#include <Vantor/math/basicpoint.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace skarda {
class IParticleEffect;
class Material;
class VisualDecal;
enum class AlphaFunction : std::uint32_t;
enum class MaterialGroup : std::uint8_t;
}  // namespace skarda

namespace Vantor {
class Texture2d;
}

// How one piece of geometry is drawn: the texture (and its animation frames), the blending kind,
// the texture scroll and the surface wave. A plain value; the textures belong to the texture cache.
class Material {
 public:
  enum AlphaFunc : uint8_t {
    Solid         = 0,
    AlphaTest     = 1,
    Water         = 2,
    Ghost         = 3,
    Multiply      = 4,
    Multiply2     = 5,
    Transparent   = 6,
    AdditiveLight = 7,
  };

  Material() = default;
  Material(const skarda::Material& src, bool enableAlphaTest);
  explicit Material(const skarda::VisualDecal& decal);
  explicit Material(const skarda::IParticleEffect& src);

  bool operator==(const Material& other) const;

  bool isSolid() const { return !isGhost && (alpha == Solid || alpha == AlphaTest); }
  bool hasFrameAnimation() const { return !frames.empty() && texAniFPSInv != 0; }
  bool hasUvAnimation() const { return texAniMapDirPeriod.x != 0 || texAniMapDirPeriod.y != 0; }

  // What each blending kind needs from the renderer: its own forward pass, the scene copies
  // (colour and depth behind it), the shadow map, the texture in the shadow pass, tessellation.
  static bool isForwardShading(AlphaFunc a) { return a > AlphaTest && a != Ghost; }
  static bool isSceneInfoRequired(AlphaFunc a) { return a == Water || a == Ghost; }
  static bool isShadowmapRequired(AlphaFunc a) { return a == Transparent; }
  static bool isTextureInShadowPass(AlphaFunc a) { return a == AlphaTest; }
  static bool isTesselated(AlphaFunc a) { return a == Water; }
  bool isForwardShading() const { return isForwardShading(alpha); }
  bool isSceneInfoRequired() const { return isSceneInfoRequired(alpha); }
  bool isShadowmapRequired() const { return isShadowmapRequired(alpha); }
  bool isTextureInShadowPass() const { return isTextureInShadowPass(alpha); }
  bool isTesselated() const { return isTesselated(alpha); }

  const Vantor::Texture2d* tex = nullptr;
  std::vector<const Vantor::Texture2d*> frames;
  AlphaFunc alpha   = AlphaTest;
  float alphaWeight = 1;
  Vantor::Point texAniMapDirPeriod;
  uint64_t texAniFPSInv  = 1;
  bool isGhost           = false;
  float waveMaxAmplitude = 0;
  float envMapping       = 0;

 private:
  static AlphaFunc loadAlphaFunc(skarda::AlphaFunction zenAlpha, skarda::MaterialGroup matGroup,
                                 uint8_t clrAlpha, const Vantor::Texture2d* tex, bool enableAlphaTest);
  void loadFrames(const skarda::Material& src);
  void loadFrames(std::string_view fr, float fps);
};
