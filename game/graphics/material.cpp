/*
 * Converts world materials, decals and particle effects into the renderer's material value. Each
 * constructor finds the texture first, then the animation frames, then the blending kind. For
 * world materials and decals that order matters, because the texture's format can turn a blended
 * or alpha-tested surface into a solid one. Particles take their blending from the script's text
 * without that step.
 */
#include "graphics/material.h"

#include "resources.h"
#include "utils/parser.h"
#include "utils/saturate.h"

#include <Vantor/graphics/texture2d.h>
#include <Vantor/utility/color.h>
#include <skarda/addon/particle_effect.h>
#include <skarda/material.h>
#include <skarda/world/visual.h>

namespace {

// The blending settings as the game stores them; anything else is alpha-tested.
Material::AlphaFunc fromZen(skarda::AlphaFunction a) {
  switch (a) {
    case skarda::AlphaFunction::BLEND:
      return Material::Transparent;
    case skarda::AlphaFunction::ADD:
    case skarda::AlphaFunction::SUBTRACT:
      return Material::AdditiveLight;
    case skarda::AlphaFunction::MULTIPLY:
      return Material::Multiply;
    case skarda::AlphaFunction::MULTIPLY_ALT:
      return Material::Multiply2;
    default:
      // Not final for world materials: loadAlphaFunc may still turn this into Solid.
      return Material::AlphaTest;
  }
}

bool isOpaqueDxt1(const Vantor::Texture2d* tex, uint8_t alpha) {
  // A missing texture never counts as opaque, so its surface keeps the blending it asked for.
  return tex != nullptr && tex->format() == Vantor::TextureFormat::DXT1 && alpha == 255;
}

int32_t period(float dir) {
  // The scroll period is whole milliseconds per cycle; a direction too small for an int, or a NaN
  // from a material file, saturates instead of being undefined.
  if (dir == 0) return 0;
  // The sign carries the scroll direction: 0.25 gives 4 and -0.25 gives -4. A result of 0 means no
  // scrolling on that axis.
  return saturateCast<int32_t>(1.f / dir);
}

}  // namespace

Material::Material(const skarda::Material& src, bool enableAlphaTest) {
  tex = Resources::loadTexture(src.texture, false);
  if (tex == nullptr) {
    // A name that cannot be loaded gets the default texture, while a material without a name gets
    // a texture made from its colour.
    if (!src.texture.empty()) {
      tex = Resources::loadTexture("DEFAULT.TGA", false);
    } else {
      const Vantor::Color c(src.color.r / 255.f, src.color.g / 255.f, src.color.b / 255.f,
                            src.color.a / 255.f);
      tex = Resources::loadTexture(c);
      // A solid colour is only tested for alpha when it is see-through.
      if (src.color.a == 255) enableAlphaTest = false;
    }
  }
  loadFrames(src);
  // Must follow the texture lookup, which supplies tex and may have switched enableAlphaTest off.
  alpha = loadAlphaFunc(src.alpha_func, src.group, src.color.a, tex, enableAlphaTest);
  // This one material leaves the water path, and with it the forward pass and tessellation.
  if (alpha == Water && src.name == "OWODWFALL_WATERFALL_01") alpha = Solid;
  if (src.texture_anim_map_mode != skarda::AnimationMapping::NONE && tex != nullptr) {
    texAniMapDirPeriod.x = period(src.texture_anim_map_dir.x);
    texAniMapDirPeriod.y = period(src.texture_anim_map_dir.y);
  }
  if (src.wave_mode != skarda::WaveMode::NONE) waveMaxAmplitude = src.wave_max_amplitude;
}

Material::Material(const skarda::VisualDecal& decal) {
  tex = Resources::loadTexture(decal.name, false);
  // A decal without a name keeps a null texture, as there is no colour to fall back on.
  if (tex == nullptr && !decal.name.empty()) tex = Resources::loadTexture("DEFAULT.TGA", false);
  loadFrames(decal.name, decal.texture_anim_fps);
  alpha = fromZen(decal.alpha_func);
  // Additive and multiply decals are left out because their result depends on what lies behind
  // them, even with an opaque texture.
  if ((alpha == Transparent || alpha == AlphaTest) && isOpaqueDxt1(tex, decal.alpha_weight)) alpha = Solid;
  alphaWeight = float(decal.alpha_weight) / 255.f;
}

Material::Material(const skarda::IParticleEffect& src) {
  // Particles have no fallback texture: a missing one is simply not drawn.
  tex = Resources::loadTexture(src.vis_name_s, false);
  loadFrames(src.vis_name_s, src.vis_tex_ani_fps);
  alpha = Parser::loadAlpha(src.vis_alpha_func_s);
}

bool Material::operator==(const Material& other) const {
  // Textures and frames compare by pointer. A new field must be added here too, or materials that
  // differ only in it would count as equal.
  return tex == other.tex && frames == other.frames && alpha == other.alpha &&
         alphaWeight == other.alphaWeight && texAniMapDirPeriod.x == other.texAniMapDirPeriod.x &&
         texAniMapDirPeriod.y == other.texAniMapDirPeriod.y && texAniFPSInv == other.texAniFPSInv &&
         isGhost == other.isGhost && waveMaxAmplitude == other.waveMaxAmplitude &&
         envMapping == other.envMapping;
}

Material::AlphaFunc Material::loadAlphaFunc(skarda::AlphaFunction zenAlpha, skarda::MaterialGroup matGroup,
                                            uint8_t clrAlpha, const Vantor::Texture2d* tex,
                                            bool enableAlphaTest) {
  // The water group wins over whatever blending the material names.
  if (matGroup == skarda::MaterialGroup::WATER) return Water;
  const AlphaFunc a = fromZen(zenAlpha);
  if (a == AdditiveLight || a == Multiply || a == Multiply2) return a;
  // Comes before the Transparent test, so BLEND on a DXT1 texture with colour alpha 255 becomes
  // Solid, while alpha 200 stays Transparent.
  if (isOpaqueDxt1(tex, clrAlpha)) return Solid;
  if (a == Transparent) return Transparent;
  return enableAlphaTest ? AlphaTest : Solid;
}

void Material::loadFrames(const skarda::Material& src) {
  loadFrames(src.texture, src.texture_anim_fps);
}

void Material::loadFrames(std::string_view fr, float fps) {
  frames = Resources::loadTextureAnim(fr);
  // Leaves the period at its default, which is harmless as hasFrameAnimation needs frames, and
  // keeps the division below from meeting a zero count.
  if (frames.empty()) return;
  if (fps > 0) {
    // A tiny rate from a file saturates; above 1000 fps it gives 0, which turns the animation off.
    texAniFPSInv = saturateCast<uint64_t>(1000.f / fps);
  } else {
    // Without a rate the whole cycle lasts about a second: 4 frames get 250 ms each.
    texAniFPSInv = uint64_t(1000 / frames.size());
  }
}
