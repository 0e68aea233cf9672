#pragma once

// Vulkan on lavapipe under validation, reached through the public device only: a case fails on any
// validation message it caused.
#include <vantor_kit/countingapi.h>
#include <vantor_kit/gpuenvironment.h>

#include <gtest/gtest.h>

#include <optional>

struct ValidatedGpu : ::testing::Test {
  void SetUp() override {
    env.emplace(0, false);
    api.emplace(env->api());
  }
  void TearDown() override {
    api.reset();
    env->shutdown();
    EXPECT_TRUE(env->validationErrors().empty()) << env->joinedErrors();
  }

  std::optional<vantor_kit::GpuEnvironment> env;
  std::optional<vantor_kit::CountingApi> api;
};
