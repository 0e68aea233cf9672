/*
 * Sets up what particle tests need to run on a fake graphics device and turns their drawing into
 * lists of text commands. SetUp() builds the command line, resources, shaders and scene in that
 * order, and draws() records a callback inside a render pass. SamplerBackend hands out SamplerLog
 * command buffers, so separate samplers can be compared by value.
 */
#pragma once

#include "commandline.h"
#include "graphics/sceneglobals.h"
#include "graphics/shaders.h"
#include "recordedcommands.h"
#include "resources.h"
#include "utils/installdetect.h"

#include <game_kit/argv.h>
#include <game_kit/gamefolder.h>
#include <vantor_kit/fakebackend.h>

#include <Vantor/graphics/device.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

// Records the separate samplers too, which the fake's log names only by their filter.
struct SamplerLog : vantor_kit::FakeCommandBuffer {
  using FakeCommandBuffer::FakeCommandBuffer;
  using FakeCommandBuffer::setBinding;
  // The base call keeps the normal log entry. The using-declaration above keeps the other
  // setBinding() overloads visible, which this override would hide.
  void setBinding(size_t id, const Vantor::Sampler& smp) override {
    FakeCommandBuffer::setBinding(id, smp);
    samplers.emplace_back(id, smp);
  }
  // Shared by all command buffers and cleared in SetUp(); a test that counts entries after several
  // draws has to clear it itself.
  static inline std::vector<std::pair<size_t, Vantor::Sampler>> samplers;
};

struct SamplerBackend : vantor_kit::FakeBackend {
  CommandBuffer* createCommandBuffer(Device*) override {
    log.add("createCommandBuffer");
    return new SamplerLog(log, *this);
  }
};

// The particle system over the fake device: its log shows the buffers made, and the recorded
// bindings and draws.
class PfxFakeDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    game_kit::Argv a({"-g", folder.root()});
    static const InstallDetect noInstall{std::vector<InstallDetect::Root>{}};
    cmdLine = std::make_unique<CommandLine>(a.argc(), a.argv(), noInstall);
    res     = std::make_unique<Resources>(fake);
    shaders = std::make_unique<Shaders>();
    shaders->waitCompiler();
    scene = std::make_unique<SceneGlobals>();
    black = &Resources::fallbackBlack();
    SamplerLog::samplers.clear();
  }
  // Releases in the reverse order of SetUp(), while the device still exists.
  void TearDown() override {
    scene.reset();
    shaders.reset();
    res.reset();
  }

  template <class Fn>
  std::vector<std::string> record(Fn&& fn) {
    return recordedCommands(fake, api, std::forward<Fn>(fn));
  }

  // Must stay declared before fake, which is built on it and has to be destroyed first.
  SamplerBackend api;
  Vantor::Device fake{api};
  game_kit::GameFolder folder;
  std::unique_ptr<CommandLine> cmdLine;
  std::unique_ptr<Resources> res;
  std::unique_ptr<Shaders> shaders;
  std::unique_ptr<SceneGlobals> scene;
  const Vantor::Texture2d* black = nullptr;

  // Records `fn` inside a render pass over a small target.
  template <class Fn>
  std::vector<std::string> draws(Fn&& fn) {
    Vantor::Attachment rt = fake.attachment(Vantor::TextureFormat::RGBA8, 4, 4);
    return record([&](auto& enc) {
      enc.setFramebuffer({{rt, Vantor::Discard, Vantor::Preserve}});
      fn(enc);
    });
  }
  static size_t count(const std::vector<std::string>& log, const std::string& prefix) {
    size_t n = 0;
    for (const auto& l : log) n += l.rfind(prefix, 0) == 0;
    return n;
  }
};
