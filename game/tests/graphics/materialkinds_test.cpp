/*
 * Tables of inputs and expected answers pin down how a Material is classified and how it is built
 * from script records. The first test needs no device: it puts the same five questions to a
 * blending kind and to a Material carrying that kind. The other two run on the device fixture and
 * call start() first, because the constructors they use turn texture names into textures. Their
 * tables then cover blending words, missing textures, and rates or directions whose reciprocal no
 * integer can hold.
 */
#include "../mesh/meshdevicefake.h"

#include "graphics/material.h"

#include <skarda/addon/particle_effect.h>
#include <skarda/material.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(MaterialKinds, WhatEachBlendingKindNeeds) {
  struct Row {
    Material::AlphaFunc kind;
    bool forward, sceneInfo, shadowmap, textureInShadow, tesselated;
  };
  const Row rows[] = {
      {Material::Solid, false, false, false, false, false},
      {Material::AlphaTest, false, false, false, true, false},
      {Material::Water, true, true, false, false, true},
      {Material::Ghost, false, true, false, false, false},
      {Material::Multiply, true, false, false, false, false},
      {Material::Multiply2, true, false, false, false, false},
      {Material::Transparent, true, false, true, false, false},
      {Material::AdditiveLight, true, false, false, false, false},
  };
  for (const Row& r : rows) {
    // Only alpha differs from a default Material, so the member calls must give the same answers
    // as the static ones for that kind.
    Material m;
    m.alpha = r.kind;
    EXPECT_EQ(Material::isForwardShading(r.kind), r.forward) << int(r.kind);
    EXPECT_EQ(Material::isSceneInfoRequired(r.kind), r.sceneInfo) << int(r.kind);
    EXPECT_EQ(Material::isShadowmapRequired(r.kind), r.shadowmap) << int(r.kind);
    EXPECT_EQ(Material::isTextureInShadowPass(r.kind), r.textureInShadow) << int(r.kind);
    EXPECT_EQ(Material::isTesselated(r.kind), r.tesselated) << int(r.kind);
    EXPECT_EQ(m.isForwardShading(), r.forward) << int(r.kind);
    EXPECT_EQ(m.isSceneInfoRequired(), r.sceneInfo) << int(r.kind);
    EXPECT_EQ(m.isShadowmapRequired(), r.shadowmap) << int(r.kind);
    EXPECT_EQ(m.isTextureInShadowPass(), r.textureInShadow) << int(r.kind);
    EXPECT_EQ(m.isTesselated(), r.tesselated) << int(r.kind);
  }
  // The default kind is AlphaTest, yet isSolid() holds: it is a wider question than whether alpha
  // equals Solid.
  const Material d;
  EXPECT_EQ(int(d.alpha), int(Material::AlphaTest));
  EXPECT_EQ(d.alphaWeight, 1.f);
  EXPECT_EQ(d.texAniFPSInv, 1u);
  EXPECT_TRUE(d.isSolid());
  EXPECT_FALSE(d.hasUvAnimation());
}

using MaterialOnDevice = MeshDeviceFake;

TEST_F(MaterialOnDevice, ParticleMaterialsTakeTheirTextureAndBlendingByName) {
  start();
  struct Case {
    const char* texture;
    const char* func;
    Material::AlphaFunc alpha;
    bool textured;
  };
  // The words are case-sensitive. NONE gives AlphaTest, while an unrecognised word such as "add"
  // gives Solid, so the two must not be merged into one default.
  const Case cases[] = {
      {"PLAIN.TGA", "NONE", Material::AlphaTest, true},
      {"PLAIN.TGA", "BLEND", Material::Transparent, true},
      {"PLAIN.TGA", "ADD", Material::AdditiveLight, true},
      {"PLAIN.TGA", "MUL", Material::Multiply, true},
      {"PLAIN.TGA", "add", Material::Solid, true},
      // No fallback texture for particles.
      {"MISSING.TGA", "BLEND", Material::Transparent, false},
  };
  for (const Case& c : cases) {
    skarda::IParticleEffect fx;
    fx.vis_name_s       = c.texture;
    fx.vis_alpha_func_s = c.func;
    const Material m(fx);
    EXPECT_EQ(int(m.alpha), int(c.alpha)) << c.func;
    EXPECT_EQ(m.tex != nullptr, c.textured) << c.texture;
    EXPECT_EQ(m.alphaWeight, 1.f);
  }
  skarda::IParticleEffect fire;
  fire.vis_name_s      = "FIRE_A0.TGA";
  fire.vis_tex_ani_fps = 20;
  const Material f(fire);
  EXPECT_EQ(f.frames.size(), 8u);
  // The field holds milliseconds per frame: 1000 / 20 = 50.
  EXPECT_EQ(f.texAniFPSInv, 50u);
}

TEST_F(MaterialOnDevice, RatesAndDirectionsNoIntegerHoldsSaturate) {
  start();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* label;
    float fps;
    uint64_t inv;
  };
  // The result is 1000 / fps in whole milliseconds: 25 gives 40, and 1500 gives 0.67, cut to 0.
  // For 1e-30 the quotient is about 1e33, past 64 bits, so it sticks at the maximum. Without a
  // usable rate the 8 frames share one second, 1000 / 8 = 125.
  const Case rates[] = {
      {"25 fps", 25, 40},
      {"above 1000 turns it off", 1500, 0},
      {"a tiny rate", 1e-30f, UINT64_MAX},
      {"NaN counts as none: one second a cycle", nan, 125},
      {"negative counts as none", -3, 125},
  };
  for (const Case& c : rates) {
    skarda::Material src;
    src.texture          = "FIRE_A0.TGA";
    src.texture_anim_fps = c.fps;
    EXPECT_EQ(Material(src, true).texAniFPSInv, c.inv) << c.label;
  }

  struct Dir {
    const char* label;
    float x, y;
    Vantor::Point period;
  };
  // Each axis holds the reciprocal of its direction: 1 / 0.0001 = 10000. For 4e-10 that is 2.5e9,
  // above INT32_MAX, so it is clamped by sign. A NaN zeroes its own axis and leaves the other
  // intact.
  const Dir dirs[] = {
      {"in range", 0.0001f, -0.00005f, {10000, -20000}},
      {"below the int range", 4e-10f, -4e-10f, {INT32_MAX, INT32_MIN}},
      {"NaN", nan, -0.00005f, {0, -20000}},
  };
  for (const Dir& d : dirs) {
    skarda::Material src;
    src.texture               = "PLAIN.TGA";
    src.texture_anim_map_mode = skarda::AnimationMapping::LINEAR;
    src.texture_anim_map_dir  = {d.x, d.y};
    EXPECT_EQ(Material(src, true).texAniMapDirPeriod, d.period) << d.label;
  }
}

}  // namespace
