#pragma once

#include <vantor_kit/gpuenvironment.h>

#include <gtest/gtest.h>

#include <memory>

// A GPU test: Vulkan with validation on the first device; any validation error fails the test,
// including those reported while the device and the instance are destroyed.
struct GpuTest : ::testing::Test {
  virtual uint32_t extraMask() const { return 0; }

  void SetUp() override { env = std::make_unique<vantor_kit::GpuEnvironment>(extraMask()); }
  void TearDown() override {
    env->shutdown();
    EXPECT_TRUE(env->validationErrors().empty()) << env->joinedErrors();
    env.reset();
  }

  Vantor::VulkanApi& api() { return env->api(); }
  Vantor::Detail::VDevice& device() { return env->device(); }

  std::unique_ptr<vantor_kit::GpuEnvironment> env;
};
