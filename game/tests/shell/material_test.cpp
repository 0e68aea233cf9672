/*
 * Checks what a Material becomes when it is built from a skarda material or a decal: its blending
 * kind, texture, animation frames, scroll periods, wave height and equality. The fixture writes a
 * few tiny textures into a work folder, starts the device and mounts the folder, so a test has to
 * call mount() before it builds a Material. mat() supplies a plain source record, and the tests
 * then change one field at a time and compare the result with a value worked out by hand.
 */
#include "gamegpu.h"

#include "graphics/material.h"

#include <skarda_kit/ztex_writer.h>

#include <skarda/material.h>
#include <skarda/world/visual.h>

#include <gtest/gtest.h>

namespace {

using gamegpu::GameGpu;
using gamegpu::tga;
using skarda::AlphaFunction;
using skarda::MaterialGroup;

// Materials load their textures through the resource manager, so they need a device.
class RenderMaterial : public GameGpu {
 protected:
  void mount() {
    const std::vector<skarda_kit::Rgba> red(16, skarda_kit::Rgba{255, 0, 0, 255});
    // The tests ask for OPAQUE.TGA, which is never written, so the lookup has to arrive at this
    // compiled -C.TEX file. If it did not, DEFAULT.TGA would stand in and the opaque DXT1 rows
    // would no longer come out solid.
    skarda_kit::ZtexWriter w(skarda::TextureFormat::DXT1, 4, 4, 1);
    w.level(0, skarda_kit::compress_dxt(skarda::TextureFormat::DXT1, 4, 4, red));
    put("_work/Data/OPAQUE-C.TEX", w.build());
    put("_work/Data/PLAIN.TGA", tga(1, 1, {1, 2, 3, 4}));
    put("_work/Data/DEFAULT.TGA", tga(1, 1, {9, 9, 9, 9}));
    // Eight numbered files, A0 to A7, give the animation test its frame count of 8.
    for (int i = 0; i < 8; ++i)
      put("_work/Data/FIRE_A" + std::to_string(i) + ".TGA", tga(1, 1, {1, 1, 1, 1}));
    start();
    Resources::mountWork(folder.host() / "_work");
  }
};

// The defaults describe an opaque stone material. The three colour parts differ from each other,
// so a swapped channel shows up when the colour is used as a texture.
skarda::Material mat(const std::string& texture, AlphaFunction f = AlphaFunction::DEFAULT,
                     MaterialGroup g = MaterialGroup::STONE, uint8_t alpha = 255) {
  skarda::Material m;
  m.texture    = texture;
  m.alpha_func = f;
  m.group      = g;
  m.color      = {10, 20, 30, alpha};
  return m;
}

TEST_F(RenderMaterial, BlendingKindFromTheGroupFunctionTextureAndAlphaTest) {
  mount();
  struct Case {
    const char* label;
    skarda::Material src;
    bool alphaTest;
    Material::AlphaFunc expected;
  };
  // Takes the material by value, so a named copy can be written straight into the table.
  auto named = [](skarda::Material m, const char* name) {
    m.name = name;
    return m;
  };
  // The rows fix an order of precedence: the water group beats the function, and one exact,
  // case-sensitive name beats the water group. For a DXT1 texture with BLEND the colour's alpha
  // decides: 255 is solid, 254 already transparent.
  const Case cases[] = {
      {"water wins over add", mat("PLAIN.TGA", AlphaFunction::ADD, MaterialGroup::WATER), true,
       Material::Water},
      {"the waterfall is solid",
       named(mat("PLAIN.TGA", AlphaFunction::DEFAULT, MaterialGroup::WATER), "OWODWFALL_WATERFALL_01"), true,
       Material::Solid},
      {"only in that case",
       named(mat("PLAIN.TGA", AlphaFunction::DEFAULT, MaterialGroup::WATER), "owodwfall_waterfall_01"), true,
       Material::Water},
      {"opaque DXT1 blend", mat("OPAQUE.TGA", AlphaFunction::BLEND, MaterialGroup::STONE, 255), true,
       Material::Solid},
      {"see-through DXT1 blend", mat("OPAQUE.TGA", AlphaFunction::BLEND, MaterialGroup::STONE, 254), true,
       Material::Transparent},
      {"default, tested", mat("PLAIN.TGA"), true, Material::AlphaTest},
      {"default, not tested", mat("PLAIN.TGA"), false, Material::Solid},
      {"none, tested", mat("PLAIN.TGA", AlphaFunction::NONE), true, Material::AlphaTest},
      {"add", mat("PLAIN.TGA", AlphaFunction::ADD), true, Material::AdditiveLight},
      {"subtract", mat("PLAIN.TGA", AlphaFunction::SUBTRACT), true, Material::AdditiveLight},
      {"multiply", mat("OPAQUE.TGA", AlphaFunction::MULTIPLY), true, Material::Multiply},
      {"multiply alt", mat("PLAIN.TGA", AlphaFunction::MULTIPLY_ALT), true, Material::Multiply2},
      {"unknown function", mat("PLAIN.TGA", AlphaFunction(99)), true, Material::AlphaTest},
      {"opaque colour is never tested", mat("", AlphaFunction::DEFAULT, MaterialGroup::STONE, 255), true,
       Material::Solid},
      {"see-through colour is", mat("", AlphaFunction::DEFAULT, MaterialGroup::STONE, 128), true,
       Material::AlphaTest},
  };
  for (const Case& c : cases) {
    const Material m = Resources::loadMaterial(c.src, c.alphaTest);
    EXPECT_EQ(int(m.alpha), int(c.expected)) << c.label;
    // Holds for the rows without a texture name too, since their colour is not transparent black
    // and so gives a texture.
    EXPECT_NE(m.tex, nullptr) << c.label;
    // The weight stays 1 even where the colour's alpha is 254 or 128; the decal test below shows a
    // different weight.
    EXPECT_EQ(m.alphaWeight, 1.f) << c.label;
  }
}

TEST_F(RenderMaterial, TextureFallbacksFramesScrollAndWave) {
  mount();
  // A missing texture takes DEFAULT.TGA; no name takes the colour, none for transparent black.
  EXPECT_EQ(Material(mat("MISSING.TGA"), true).tex, Resources::loadTexture("DEFAULT.TGA", false));
  // Comparing pointers works because two requests for the same colour return the same texture
  // object.
  EXPECT_EQ(Material(mat(""), true).tex,
            Resources::loadTexture(Vantor::Color(10 / 255.f, 20 / 255.f, 30 / 255.f, 1)));
  skarda::Material black = mat("");
  black.color            = {0, 0, 0, 0};
  EXPECT_EQ(Material(black, true).tex, nullptr);

  skarda::Material fire = mat("FIRE_A0.TGA");
  const Material f0(fire, true);
  EXPECT_EQ(f0.frames.size(), 8u);
  // 125 is 1000 / 8. With an explicit rate of 25 below, the period is 1000 / 25 = 40.
  EXPECT_EQ(f0.texAniFPSInv, 125u);
  EXPECT_TRUE(f0.hasFrameAnimation());
  fire.texture_anim_fps = 25;
  EXPECT_EQ(Material(fire, true).texAniFPSInv, 40u);
  // 1000 / 2000 is 0 in whole numbers, and the material must then report no frame animation
  // although its frames exist.
  fire.texture_anim_fps = 2000;
  EXPECT_FALSE(Material(fire, true).hasFrameAnimation());
  const Material still(mat("PLAIN.TGA"), true);
  EXPECT_TRUE(still.frames.empty());
  EXPECT_EQ(still.texAniFPSInv, 1u);
  EXPECT_FALSE(still.hasFrameAnimation());

  skarda::Material scroll      = mat("PLAIN.TGA");
  // The period is the reciprocal of the speed with its sign kept: 1 / 0.0001 = 10000 and 1 /
  // -0.00005 = -20000.
  scroll.texture_anim_map_dir  = {0.0001f, -0.00005f};
  scroll.texture_anim_map_mode = skarda::AnimationMapping::LINEAR;
  const Material s(scroll, true);
  EXPECT_EQ(s.texAniMapDirPeriod, Vantor::Point(10000, -20000));
  EXPECT_TRUE(s.hasUvAnimation());
  // An axis that does not move gets period 0 instead of a division by zero.
  scroll.texture_anim_map_dir = {0.0001f, 0};
  EXPECT_EQ(Material(scroll, true).texAniMapDirPeriod, Vantor::Point(10000, 0));
  // Too slow a scroll for an int saturates.
  scroll.texture_anim_map_dir = {1e-30f, -1e-30f};
  EXPECT_EQ(Material(scroll, true).texAniMapDirPeriod, Vantor::Point(INT32_MAX, INT32_MIN));
  scroll.texture_anim_map_mode = skarda::AnimationMapping::NONE;
  EXPECT_EQ(Material(scroll, true).texAniMapDirPeriod, Vantor::Point(0, 0));
  // Transparent black has no texture, so even a linear scroll leaves both periods at 0.
  black.texture_anim_map_mode = skarda::AnimationMapping::LINEAR;
  black.texture_anim_map_dir  = {0.0001f, 0.0001f};
  EXPECT_EQ(Material(black, true).texAniMapDirPeriod, Vantor::Point(0, 0));

  skarda::Material wave   = mat("PLAIN.TGA");
  wave.wave_max_amplitude = 30;
  // The amplitude counts only once a wave mode is set; on its own it is dropped.
  EXPECT_EQ(Material(wave, true).waveMaxAmplitude, 0.f);
  wave.wave_mode = skarda::WaveMode::GROUND;
  EXPECT_EQ(Material(wave, true).waveMaxAmplitude, 30.f);
}

TEST_F(RenderMaterial, DecalsAndEquality) {
  mount();
  skarda::VisualDecal d;
  d.name         = "PLAIN.TGA";
  d.alpha_weight = 128;
  d.alpha_func   = AlphaFunction::BLEND;
  const Material a(d);
  EXPECT_FLOAT_EQ(a.alphaWeight, 128 / 255.f);
  EXPECT_EQ(int(a.alpha), int(Material::Transparent));
  d.name         = "OPAQUE.TGA";
  // For a decal the weight plays the part of the colour's alpha: the opaque DXT1 texture at 255
  // turns BLEND into solid.
  d.alpha_weight = 255;
  EXPECT_EQ(int(Material(d).alpha), int(Material::Solid));
  d.alpha_func = AlphaFunction::MULTIPLY;
  EXPECT_EQ(int(Material(d).alpha), int(Material::Multiply));
  d.name = "MISSING.TGA";
  EXPECT_EQ(Material(d).tex, Resources::loadTexture("DEFAULT.TGA", false));
  // A decal without a name has no texture at all, unlike a nameless material, which falls back to
  // its colour.
  d.name = "";
  EXPECT_EQ(Material(d).tex, nullptr);

  Material b = a;
  EXPECT_TRUE(b == a);
  b.isGhost = true;
  EXPECT_FALSE(b == a);
  EXPECT_FALSE(b.isSolid());
  // Starts again from a, so that each check differs from it in one field only.
  b            = a;
  b.envMapping = 0.5f;
  EXPECT_FALSE(b == a);
  b             = a;
  // NaN is unequal to itself, so equality has to compare the weight as a float and not by its
  // bytes.
  b.alphaWeight = std::nanf("");
  EXPECT_FALSE(b == b);
}

}  // namespace
