#include "../shell/morrakfixture.h"

#include "graphics/material.h"
#include "graphics/shaders.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

// The pipeline library over the shared device, with a game object for the options it reads.
class ShadersTest : public morrakfixture::MorrakFixture {
 protected:
  void SetUp() override {
    MorrakFixture::SetUp();
    make();
  }
  void TearDown() override {
    shaders.reset();
    MorrakFixture::TearDown();
  }
  std::unique_ptr<Shaders> shaders;
};

Material material(Material::AlphaFunc a) {
  Material m;
  m.alpha = a;
  return m;
}

}  // namespace

TEST_F(ShadersTest, BuildsKeyPipelinesAtOnceAndTheRestBeforeInstReturns) {
  shaders = std::make_unique<Shaders>();
  EXPECT_FALSE(shaders->bink.isEmpty());
  EXPECT_FALSE(shaders->downscale.isEmpty());
  Shaders& s = Shaders::inst();
  EXPECT_EQ(&s, shaders.get());
  EXPECT_FALSE(s.copyBuf.isEmpty());
  EXPECT_FALSE(s.copyImg.isEmpty());
  EXPECT_FALSE(s.copy.isEmpty());
  EXPECT_FALSE(s.patch.isEmpty());
  EXPECT_FALSE(s.stash.isEmpty());
  EXPECT_TRUE(s.cmaa2EdgeColor2x2Presets[0].isEmpty());
  shaders.reset();
  EXPECT_THROW(Shaders::inst(), std::logic_error);
}

TEST_F(ShadersTest, MaterialPipelinesAreNullWherePassesSkipThemAndNameTheirPrograms) {
  shaders = std::make_unique<Shaders>();
  Shaders& s = Shaders::inst();
  EXPECT_EQ(s.materialPipeline(material(Material::Transparent), DrawCommands::Movable, Shaders::T_Depth, false),
            nullptr);
  EXPECT_EQ(s.materialPipeline(material(Material::Water), DrawCommands::Landscape, Shaders::T_Vsm, true), nullptr);
  // The material programs are not embedded yet: the chosen name reaches the registry's error.
  try {
    s.materialPipeline(material(Material::Transparent), DrawCommands::Movable, Shaders::T_Main, false);
    ADD_FAILURE() << "built a pipeline without its programs";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "shader not found: main_obj_f_slot.frag.sprv");
  }
}
