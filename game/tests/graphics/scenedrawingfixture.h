#pragma once

#include "../shell/morrakfixture.h"

#include "graphics/shaders.h"
#include "recordedcommands.h"
#include "morrak_shader.h"
#include "test_shader.h"

#include <game_kit/argv.h>
#include <game_kit/gamefolder.h>
#include <vantor_kit/fakebackend.h>
#include <vantor_kit/windowdriver.h>

#include <string>
#include <vector>

#include <memory>
#include <utility>

// A game object and the renderer's pipelines on the suite's device, for the GPU-driven drawing.
class SceneDrawingGpu : public morrakfixture::MorrakFixture {
 protected:
  void SetUp() override {
    MorrakFixture::SetUp();
    prepareFolder();
    make(extraArgs());
    shaders = std::make_unique<Shaders>();
    shaders->waitCompiler();
  }
  void TearDown() override {
    dev->waitIdle();
    shaders.reset();
    MorrakFixture::TearDown();
  }
  virtual std::vector<std::string> extraArgs() const { return {}; }
  // Files the game folder holds before the game object mounts it.
  virtual void prepareFolder() {}

  // Records one command buffer through `record`, submits it and waits for it.
  template <class F>
  void run(F&& record) {
    Vantor::CommandBuffer cmd = dev->commandBuffer();
    {
      auto enc = cmd.startEncoding(*dev);
      record(enc);
    }
    dev->submit(cmd).wait();
  }

  // Writes the depth values of an R32F picture of the same size into `zbuf`.
  void fillDepth(Vantor::ZBuffer& zbuf, const Vantor::Texture2d& depth) {
    const Vantor::Shader vs = dev->shader(MorrakShader::triangle_vert_sprv.data, MorrakShader::triangle_vert_sprv.len);
    const Vantor::Shader fs = dev->shader(TestShader::depth_fill_frag_sprv.data, TestShader::depth_fill_frag_sprv.len);
    Vantor::RenderState st;
    st.setZTestMode(Vantor::RenderState::ZTestMode::Always);
    st.setZWriteEnabled(true);
    st.setCullFaceMode(Vantor::RenderState::CullMode::Back);
    const Vantor::RenderPipeline fill = dev->pipeline(Vantor::Topology::Triangles, st, vs, fs);
    run([&](auto& enc) {
      enc.setFramebuffer({}, {zbuf, 1.f, Vantor::Preserve});
      enc.setBinding(0, depth, Vantor::Sampler::nearest());
      enc.setPipeline(fill);
      enc.draw(nullptr, 0, 3);
    });
  }

  vantor_kit::DisplayLock displayLock;
  std::unique_ptr<Shaders> shaders;
};

// The same over the fake backend, which logs every resource it makes and every command recorded,
// and reports descriptor indexing (which lavapipe lacks).
class SceneDrawingFake : public ::testing::Test {
 protected:
  void SetUp() override {
    game_kit::Argv a({"-g", folder.root()});
    static const InstallDetect noInstall{std::vector<InstallDetect::Root>{}};
    cmdLine = std::make_unique<CommandLine>(a.argc(), a.argv(), noInstall);
    res     = std::make_unique<Resources>(fake);
    api.nextGroupSize = Vantor::IVec3(64, 1, 1);
    shaders = std::make_unique<Shaders>();
    shaders->waitCompiler();
    api.log.clear();
  }
  void TearDown() override {
    shaders.reset();
    res.reset();
  }

  // Records one command buffer through `fn` and returns the commands it logged (resources made on
  // the way are left out; the log keeps them).
  template <class Fn>
  std::vector<std::string> record(Fn&& fn) {
    return recordedCommands(fake, api, std::forward<Fn>(fn));
  }
  size_t made(const std::string& kind) const { return api.log.count(kind); }

  // Reports descriptor indexing, which the bindless arrays need.
  struct Backend : vantor_kit::FakeBackend {
    Backend() {
      props.descriptors.nonUniformIndexing = true;
      if (ssboLimit != 0) props.ssbo.maxRange = ssboLimit;
      props.raytracing.rayQuery = rayQuery;
    }
  };
  // The device's largest storage buffer, when a suite sets it (in SetUpTestSuite) before its device.
  static inline size_t ssboLimit = 0;
  // Whether the device reports ray queries, when a suite sets it before its device.
  static inline bool rayQuery = false;

  Backend api;
  Vantor::Device fake{api};
  game_kit::GameFolder folder;
  std::unique_ptr<CommandLine> cmdLine;
  std::unique_ptr<Resources> res;
  std::unique_ptr<Shaders> shaders;
};
