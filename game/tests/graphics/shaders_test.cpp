#include "../shell/morrakfixture.h"

#include "graphics/material.h"
#include "graphics/shaders.h"
#include "morrak_shader.h"

#include <game_kit/logcapture.h>

#include <gtest/gtest.h>

#include <pthread.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

struct ShadersAccess {
  static void setSource(Shaders::ProgramSource s) { Shaders::programSource = std::move(s); }
  static size_t materialEntries(const Shaders& s) {
    std::lock_guard<std::mutex> guard(s.materialsSync);
    return s.materials.size();
  }
};

namespace {

bool endsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Stands in for the material programs, which are not embedded yet: any vertex program is the
// full-screen triangle, any fragment program the texel copy; the rest comes from the registry.
MorrakShader standIn(std::string_view file) {
  if (file.substr(0, 5) == "main_") {
    if (endsWith(file, ".vert.sprv")) return MorrakShader::triangle_vert_sprv;
    if (endsWith(file, ".frag.sprv")) return MorrakShader::copy_frag_sprv;
  }
  return MorrakShader::get(file);
}

// The pipeline library over the shared device, with a game object for the options it reads.
class ShadersTest : public morrakfixture::MorrakFixture {
 protected:
  void SetUp() override {
    MorrakFixture::SetUp();
    make();
  }
  void TearDown() override {
    shaders.reset();
    ShadersAccess::setSource({});
    MorrakFixture::TearDown();
  }
  std::unique_ptr<Shaders> shaders;
};

Material material(Material::AlphaFunc a, bool ghost = false) {
  Material m;
  m.alpha   = a;
  m.isGhost = ghost;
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

TEST_F(ShadersTest, BackgroundCompilationRunsOnANamedThreadAndReportsItsFailureOnce) {
  std::string threadName;
  ShadersAccess::setSource([&](std::string_view file) {
    if (file == "copy.comp.sprv") {
      char buf[32] = {};
      pthread_getname_np(pthread_self(), buf, sizeof(buf));
      threadName = buf;
    }
    if (file == "patch.comp.sprv") throw std::runtime_error("shader not found: patch.comp.sprv");
    return MorrakShader::get(file);
  });
  game_kit::LogCapture log;
  shaders = std::make_unique<Shaders>();
  Shaders& s = Shaders::inst();
  shaders->waitCompiler();
  Shaders::inst();
  EXPECT_EQ(threadName, "Shader compilat");
  // Members built before the failure stay; those after it stay empty.
  EXPECT_FALSE(s.copyBuf.isEmpty());
  EXPECT_FALSE(s.copy.isEmpty());
  EXPECT_TRUE(s.patch.isEmpty());
  EXPECT_TRUE(s.stash.isEmpty());
  size_t reports = 0;
  for (const auto& l : log.lines())
    if (l.text.find("Shader compilation failed") != std::string::npos) {
      ++reports;
      EXPECT_EQ(l.mode, Vantor::Log::Error);
      EXPECT_NE(l.text.find("shader not found: patch.comp.sprv"), std::string::npos) << l.text;
    }
  EXPECT_EQ(reports, 1u);
}

TEST_F(ShadersTest, MaterialPipelinesAreNullWherePassesSkipThemAndNameTheirPrograms) {
  shaders = std::make_unique<Shaders>();
  Shaders& s = Shaders::inst();
  EXPECT_EQ(s.materialPipeline(material(Material::Transparent), DrawCommands::Movable, Shaders::T_Depth, false),
            nullptr);
  EXPECT_EQ(s.materialPipeline(material(Material::Water), DrawCommands::Landscape, Shaders::T_Vsm, true), nullptr);
  // Without the material programs embedded, the chosen name reaches the registry's error.
  try {
    s.materialPipeline(material(Material::Transparent), DrawCommands::Movable, Shaders::T_Main, false);
    ADD_FAILURE() << "built a pipeline without its programs";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "shader not found: main_obj_f_slot.frag.sprv");
  }
  EXPECT_EQ(ShadersAccess::materialEntries(s), 0u);
}

TEST_F(ShadersTest, MaterialCacheSharesEntriesByKey) {
  ShadersAccess::setSource(standIn);
  shaders = std::make_unique<Shaders>();
  Shaders& s = Shaders::inst();
  const auto* movable = s.materialPipeline(material(Material::Solid), DrawCommands::Movable, Shaders::T_Main, false);
  ASSERT_NE(movable, nullptr);
  EXPECT_FALSE(movable->isEmpty());
  EXPECT_EQ(s.materialPipeline(material(Material::Solid), DrawCommands::Movable, Shaders::T_Main, false), movable);
  EXPECT_EQ(s.materialPipeline(material(Material::Solid), DrawCommands::Static, Shaders::T_Main, false), movable);
  EXPECT_EQ(ShadersAccess::materialEntries(s), 1u);

  const auto* bindless = s.materialPipeline(material(Material::Solid), DrawCommands::Movable, Shaders::T_Main, true);
  EXPECT_NE(bindless, movable);
  EXPECT_EQ(ShadersAccess::materialEntries(s), 2u);
  // Earlier entries keep their address as the cache grows.
  EXPECT_EQ(s.materialPipeline(material(Material::Solid), DrawCommands::Movable, Shaders::T_Main, false), movable);

  const auto* ghost = s.materialPipeline(material(Material::Solid, true), DrawCommands::Animated, Shaders::T_Main, false);
  EXPECT_EQ(s.materialPipeline(material(Material::Transparent, true), DrawCommands::Animated, Shaders::T_Main, false),
            ghost);
  EXPECT_NE(s.materialPipeline(material(Material::Solid), DrawCommands::Movable, Shaders::T_Depth, false), movable);
}

TEST_F(ShadersTest, TwoThreadsAskingForOneMaterialShareOneEntry) {
  ShadersAccess::setSource(standIn);
  shaders = std::make_unique<Shaders>();
  Shaders& s = Shaders::inst();
  for (int round = 0; round < 4; ++round) {
    const auto mat = material(round % 2 ? Material::AlphaTest : Material::Transparent);
    const auto pass = Shaders::PipelineType(Shaders::T_Main - round % 2 * 3);
    const Vantor::RenderPipeline* seen[2] = {};
    std::thread loader([&] { seen[0] = s.materialPipeline(mat, DrawCommands::Morph, pass, round >= 2); });
    seen[1] = s.materialPipeline(mat, DrawCommands::Morph, pass, round >= 2);
    loader.join();
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
  }
  EXPECT_EQ(ShadersAccess::materialEntries(s), 4u);
}
