/*
 * Tests the pipeline library in three settings: on the fixture's shared device for construction,
 * background compilation and the material cache; over a fake backend that logs each pipeline, for
 * render states; and with plain property structs for the capability checks. The program source is
 * a static member, so a test that replaces it must do so before it constructs the library, because
 * construction starts compiling. Both fixtures destroy the library first and then put an empty
 * source back, which keeps one test's source out of the next.
 */
#include "../shell/morrakfixture.h"

#include "graphics/material.h"
#include "graphics/shaders.h"
#include "morrak_shader.h"

#include <Vantor/system/threadname.h>
#include <game_kit/logcapture.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

// Reaches the program source, the pipeline builders and the material cache of Shaders for the
// tests, so that no test touches them directly.
struct ShadersAccess {
  static void setSource(Shaders::ProgramSource s) { Shaders::programSource = std::move(s); }
  static Vantor::RenderPipeline post(Shaders& s, std::string_view vs, std::string_view fs,
                                     Vantor::RenderState::ZTestMode z) {
    return s.postEffect(vs, fs, z);
  }
  static Vantor::RenderPipeline fog(Shaders& s, std::string_view fs) { return s.fogShader(fs); }
  static Vantor::RenderPipeline inWater(Shaders& s, std::string_view fs, bool scattering) {
    return s.inWaterShader(fs, scattering);
  }
  static Vantor::RenderPipeline reflection(Shaders& s, std::string_view fs, bool meshlets) {
    return s.reflectionShader(fs, meshlets);
  }
  static Vantor::RenderPipeline ambient(Shaders& s, std::string_view fs) { return s.ambientLightShader(fs); }
  static size_t materialEntries(const Shaders& s) {
    // The cache can be filled from several threads, so its size is read under its own mutex.
    std::lock_guard<std::mutex> guard(s.materialsSync);
    return s.materials.size();
  }
};

namespace {

bool endsWith(std::string_view s, std::string_view tail) {
  // The length check comes first: with a tail longer than s the unsigned subtraction would wrap
  // and substr would throw.
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Stands in for the material programs, which are not embedded yet: any vertex program is the
// full-screen triangle, any fragment program the texel copy; the rest comes from the registry.
MorrakShader standIn(std::string_view file) {
  // A "main_" file of another stage, such as a mesh program, matches neither ending and falls
  // through to the registry.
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
    // The library goes before its source is replaced, since an instance may still be compiling
    // from it.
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
  // These two are checked before inst() is called, because they must be ready as soon as the
  // constructor returns. The members below are checked only after inst(), which waits for the
  // background work.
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
  // With the only instance gone, inst() has nothing to return and must throw rather than hand out
  // a stale reference.
  shaders.reset();
  EXPECT_THROW(Shaders::inst(), std::logic_error);
}

TEST_F(ShadersTest, BackgroundCompilationRunsOnANamedThreadAndReportsItsFailureOnce) {
  std::string threadName;
  // The source runs on whichever thread is building a program. Recording the thread name at
  // copy.comp.sprv therefore catches the compiling thread, and throwing at patch.comp.sprv stops
  // the background work at a known point.
  ShadersAccess::setSource([&](std::string_view file) {
    if (file == "copy.comp.sprv") {
      threadName = Vantor::ThreadName::current();
    }
    if (file == "patch.comp.sprv") throw std::runtime_error("shader not found: patch.comp.sprv");
    return MorrakShader::get(file);
  });
  // The capture has to exist before the library does, as the failure may be logged at any time
  // after construction.
  game_kit::LogCapture log;
  shaders = std::make_unique<Shaders>();
  Shaders& s = Shaders::inst();
  // The compiling thread writes threadName through a reference, so it must have finished before
  // the name is read below and before the local goes out of scope.
  shaders->waitCompiler();
  // A second call after the failure must neither throw nor log again; the count of one report
  // below covers both calls.
  Shaders::inst();
#ifdef _WIN32
  // Windows keeps the whole name; Linux keeps fifteen bytes of it.
  EXPECT_EQ(threadName, "Shader compilation");
#else
  EXPECT_EQ(threadName, "Shader compilat");
#endif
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
  // The depth pass has no pipeline for a transparent material, nor the virtual shadow pass for
  // water. Null is the normal answer here and callers have to expect it.
  EXPECT_EQ(s.materialPipeline(material(Material::Transparent), DrawCommands::Movable, Shaders::T_Depth, false),
            nullptr);
  EXPECT_EQ(s.materialPipeline(material(Material::Water), DrawCommands::Landscape, Shaders::T_Vsm, true), nullptr);
  // The chosen names are embedded programs, built on the device.
  const auto* forward = s.materialPipeline(material(Material::Transparent), DrawCommands::Movable, Shaders::T_Main, false);
  ASSERT_NE(forward, nullptr);
  EXPECT_FALSE(forward->isEmpty());
  // Three requests leave one entry, so a null answer takes no place in the cache.
  EXPECT_EQ(ShadersAccess::materialEntries(s), 1u);
}

TEST_F(ShadersTest, MaterialCacheSharesEntriesByKey) {
  ShadersAccess::setSource(standIn);
  shaders = std::make_unique<Shaders>();
  Shaders& s = Shaders::inst();
  const auto* movable = s.materialPipeline(material(Material::Solid), DrawCommands::Movable, Shaders::T_Main, false);
  ASSERT_NE(movable, nullptr);
  EXPECT_FALSE(movable->isEmpty());
  EXPECT_EQ(s.materialPipeline(material(Material::Solid), DrawCommands::Movable, Shaders::T_Main, false), movable);
  // Movable and Static draws lead to the same key, so the second request returns the pipeline
  // already built and the entry count stays at one.
  EXPECT_EQ(s.materialPipeline(material(Material::Solid), DrawCommands::Static, Shaders::T_Main, false), movable);
  EXPECT_EQ(ShadersAccess::materialEntries(s), 1u);

  // The bindless flag is part of the key: the same material, draw type and pass give a second
  // entry.
  const auto* bindless = s.materialPipeline(material(Material::Solid), DrawCommands::Movable, Shaders::T_Main, true);
  EXPECT_NE(bindless, movable);
  EXPECT_EQ(ShadersAccess::materialEntries(s), 2u);
  // Earlier entries keep their address as the cache grows.
  EXPECT_EQ(s.materialPipeline(material(Material::Solid), DrawCommands::Movable, Shaders::T_Main, false), movable);

  // For a ghost the alpha function drops out of the key, so a solid ghost and a transparent ghost
  // share one pipeline.
  const auto* ghost = s.materialPipeline(material(Material::Solid, true), DrawCommands::Animated, Shaders::T_Main, false);
  EXPECT_EQ(s.materialPipeline(material(Material::Transparent, true), DrawCommands::Animated, Shaders::T_Main, false),
            ghost);
  // The pass is part of the key too, so the depth pipeline differs from the main one.
  EXPECT_NE(s.materialPipeline(material(Material::Solid), DrawCommands::Movable, Shaders::T_Depth, false), movable);
}

TEST_F(ShadersTest, TwoThreadsAskingForOneMaterialShareOneEntry) {
  ShadersAccess::setSource(standIn);
  shaders = std::make_unique<Shaders>();
  Shaders& s = Shaders::inst();
  // Each round asks for a key no earlier round used: even rounds take Transparent in the main
  // pass, odd rounds AlphaTest in another, and rounds 2 and 3 repeat the pair with bindless on.
  // Both threads thus race to create the entry rather than find it.
  for (int round = 0; round < 4; ++round) {
    const auto mat = material(round % 2 ? Material::AlphaTest : Material::Transparent);
    // The remainder is multiplied before the subtraction, so odd rounds use the enumerator three
    // below T_Main. Reordering the enum changes which pass is tested.
    const auto pass = Shaders::PipelineType(Shaders::T_Main - round % 2 * 3);
    const Vantor::RenderPipeline* seen[2] = {};
    // Each thread writes its own slot, and the loader's slot is read only after the join, so the
    // array needs no lock.
    std::thread loader([&] { seen[0] = s.materialPipeline(mat, DrawCommands::Morph, pass, round >= 2); });
    seen[1] = s.materialPipeline(mat, DrawCommands::Morph, pass, round >= 2);
    loader.join();
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
  }
  // Eight requests over four keys must leave four entries; a lost race that inserted twice would
  // show here.
  EXPECT_EQ(ShadersAccess::materialEntries(s), 4u);
}

#include "commandline.h"
#include "resources.h"
#include "utils/installdetect.h"

#include <game_kit/argv.h>
#include <game_kit/gamefolder.h>
#include <vantor_kit/fakebackend.h>

#include <functional>
#include <vector>

namespace {

using Blend = Vantor::RenderState::BlendMode;
using ZTest = Vantor::RenderState::ZTestMode;
using Cull  = Vantor::RenderState::CullMode;

// The pipeline library over a fake device, whose log keeps the state of every pipeline made.
class ShadersFake : public ::testing::Test {
 protected:
  void SetUp() override {
    game_kit::Argv a({"-g", folder.root()});
    // An empty list of roots gives the detection nothing to search, so the game folder comes from
    // the -g argument alone.
    static const InstallDetect noInstall{std::vector<InstallDetect::Root>{}};
    cmd = std::make_unique<CommandLine>(a.argc(), a.argv(), noInstall);
    res = std::make_unique<Resources>(fake);
  }
  void TearDown() override {
    // Teardown runs against the order of construction: the library lets go of its pipelines while
    // the resources and the fake device still exist.
    shaders.reset();
    ShadersAccess::setSource({});
    res.reset();
  }

  // The device is built over this backend, so the backend is declared first; members are destroyed
  // in reverse order and it outlives the device.
  vantor_kit::FakeBackend api;
  Vantor::Device fake{api};
  game_kit::GameFolder folder;
  std::unique_ptr<CommandLine> cmd;
  std::unique_ptr<Resources> res;
  std::unique_ptr<Shaders> shaders;
};

size_t stagesOf(const vantor_kit::FakeBackend::PipelineCall& c) {
  size_t n = 0;
  // The comparison adds 0 or 1, so empty slots are not counted: a mesh pipeline with an empty task
  // slot, a mesh and a fragment program gives 2.
  for (const auto* st : c.stages) n += st != nullptr;
  return n;
}

}  // namespace

TEST_F(ShadersFake, BuildersGiveTheirRenderStates) {
  // The mesh program for water reflection is replaced by a vertex program, since this test looks
  // only at the states and the filled stage slots the backend logs.
  ShadersAccess::setSource([](std::string_view file) {
    return file == "water_reflection.mesh.sprv" ? MorrakShader::triangle_vert_sprv : MorrakShader::get(file);
  });
  shaders = std::make_unique<Shaders>();
  Shaders& s = Shaders::inst();
  struct Row {
    const char* what;
    std::function<Vantor::RenderPipeline()> build;
    Blend src, dst;
    ZTest z;
    size_t stages;
    // A mesh pipeline leaves its task stage, the first, empty.
    bool meshlets = false;
  };
  // With the Add operation, One and One add the source to the target, while Zero and SrcColor
  // multiply the target by the source: a target of 0.8 under a transmission of 0.5 becomes 0.4.
  // Swapping the two in-water rows would turn dimming into brightening.
  const std::vector<Row> rows = {
      {"post", [&] { return ShadersAccess::post(s, "triangle_uv", "copy", ZTest::NoEqual); }, Blend::One,
       Blend::Zero, ZTest::NoEqual, 2},
      {"fog", [&] { return ShadersAccess::fog(s, "copy"); }, Blend::One, Blend::OneMinusSrcAlpha, ZTest::Always, 2},
      {"in-water, scattering", [&] { return ShadersAccess::inWater(s, "copy", true); }, Blend::One, Blend::One,
       ZTest::Always, 2},
      {"in-water, transmission", [&] { return ShadersAccess::inWater(s, "copy", false); }, Blend::Zero,
       Blend::SrcColor, ZTest::Always, 2},
      {"reflection", [&] { return ShadersAccess::reflection(s, "copy.frag.sprv", false); }, Blend::One, Blend::One,
       ZTest::LEqual, 2},
      {"reflection over meshlets", [&] { return ShadersAccess::reflection(s, "copy.frag.sprv", true); },
       Blend::One, Blend::One, ZTest::LEqual, 2, true},
      {"ambient", [&] { return ShadersAccess::ambient(s, "copy"); }, Blend::One, Blend::SrcAlpha, ZTest::NoEqual, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Constructing the library has already logged pipelines. Counting from here shows that the
    // builder makes exactly one, so the last logged call is the one to inspect.
    const size_t before = api.pipelineCalls.size();
    const Vantor::RenderPipeline p = r.build();
    ASSERT_EQ(api.pipelineCalls.size(), before + 1);
    const auto& call = api.pipelineCalls.back();
    EXPECT_EQ(call.st.blendSource(), r.src);
    EXPECT_EQ(call.st.blendDest(), r.dst);
    EXPECT_EQ(call.st.blendOperation(), Vantor::RenderState::BlendOp::Add);
    EXPECT_EQ(call.st.zTestMode(), r.z);
    // None of these passes writes depth, whatever depth test it uses.
    EXPECT_FALSE(call.st.isZWriteEnabled());
    EXPECT_EQ(call.st.cullFaceMode(), Cull::Back);
    EXPECT_EQ(stagesOf(call), r.stages);
    // Guards the access to the first slot below.
    ASSERT_FALSE(call.stages.empty());
    EXPECT_EQ(call.stages[0] == nullptr, r.meshlets);
  }
}

TEST_F(ShadersFake, FullScreenMembersTestLEqual) {
  // The resource manager makes pipelines of its own first.
  const size_t before = api.pipelineCalls.size();
  shaders = std::make_unique<Shaders>();
  Shaders::inst();
  // bink and downscale, then copy and stash: the first four post effects, all over LEqual (the
  // lighting and sky pipelines follow, the item previews last, also over LEqual).
  std::vector<ZTest> tests;
  // Keeps the pipelines with exactly two filled stages, in the order they were made.
  for (size_t i = before; i < api.pipelineCalls.size(); ++i)
    if (stagesOf(api.pipelineCalls[i]) == 2) tests.push_back(api.pipelineCalls[i].st.zTestMode());
  // Five or more entries mean that the last one is not among the first four. It has to be checked
  // before resize cuts the list down to those four.
  ASSERT_GE(tests.size(), 5u);
  EXPECT_EQ(tests.back(), ZTest::LEqual);
  tests.resize(4);
  EXPECT_EQ(tests, std::vector<ZTest>(4, ZTest::LEqual));
}

// Each row changes one property of a device that passes both checks, so a wrong result points at a
// single condition. The bindless option is passed only to the ray-traced check, which is why
// switching it off leaves the virtual shadow result true.
TEST(ShadersCapabilities, VirtualAndRayTracedShadowGates) {
  using Props = Shaders::Props;
  const Props base = vantor_kit::FakeBackend::desktopProps();
  struct Row {
    const char* what;
    std::function<void(Props&)> change;
    bool bindless;
    bool vsm, rtsm;
  };
  // Several rows sit one below a limit: 8191 against 8192 and 32767 against 32768. The invocation
  // rows separate the two checks: 768 is too few for virtual shadows but enough for ray-traced
  // ones, and 511 is too few for both.
  const std::vector<Row> rows = {
      {"a capable desktop", [](Props&) {}, true, true, true},
      {"no bindless option", [](Props&) {}, false, true, false},
      {"768 invocations", [](Props& p) { p.compute.maxInvocations = 768; }, true, false, true},
      {"511 invocations", [](Props& p) { p.compute.maxInvocations = 511; }, true, false, false},
      {"3 clip distances", [](Props& p) { p.render.maxClipCullDistances = 3; }, true, false, true},
      {"viewport 8191 high", [](Props& p) { p.render.maxViewportSize.h = 8191; }, true, false, true},
      {"32767 bytes shared", [](Props& p) { p.compute.maxSharedMemory = 32767; }, true, true, false},
      {"no non-uniform indexing", [](Props& p) { p.descriptors.nonUniformIndexing = false; }, true, true, false},
      {"no RG32U storage",
       [](Props& p) { p.storFormat &= ~(uint64_t(1) << (uint32_t(Vantor::TextureFormat::RG32U) % 64)); }, true,
       true, false},
      {"no 11-11-10 storage",
       [](Props& p) { p.storFormat &= ~(uint64_t(1) << (uint32_t(Vantor::TextureFormat::R11G11B10UF) % 64)); },
       true, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // A fresh copy for each row keeps one row's change from reaching the next.
    Props p = base;
    // These values replace those of the base properties, so the rows do not depend on what the
    // fake desktop reports.
    p.compute.maxInvocations       = 1024;
    p.compute.maxSharedMemory      = 32768;
    p.render.maxClipCullDistances  = 8;
    p.render.maxViewportSize       = {8192, 8192};
    p.descriptors.nonUniformIndexing = true;
    // The mask holds one bit per texture format. The shift is done in 64 bits and the remainder
    // keeps it below 64, as a larger shift would be undefined.
    p.storFormat |= uint64_t(1) << (uint32_t(Vantor::TextureFormat::RG32U) % 64);
    p.storFormat |= uint64_t(1) << (uint32_t(Vantor::TextureFormat::R11G11B10UF) % 64);
    // The row's change comes last; earlier, the values above would overwrite it.
    r.change(p);
    EXPECT_EQ(Shaders::isVsmSupported(p), r.vsm);
    EXPECT_EQ(Shaders::isRtsmSupported(p, r.bindless), r.rtsm);
  }
}
