#pragma once

#include "../shell/morrakfixture.h"

#include "graphics/shaders.h"

#include <vantor_kit/x11driver.h>

#include <memory>

// A game object and the renderer's pipelines on the suite's device, for the GPU-driven drawing.
class SceneDrawingGpu : public morrakfixture::MorrakFixture {
 protected:
  void SetUp() override {
    MorrakFixture::SetUp();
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

  vantor_kit::DisplayLock displayLock;
  std::unique_ptr<Shaders> shaders;
};
