// Ray queries against acceleration structures built on the device: a shadow where an occluder
// stands and light where it does not. Mesa 25's lavapipe has them, Mesa 22's does not.
#include "validatedgpu.h"

#include <Vantor/graphics/device.h>
#include <Vantor/graphics/encoder.h>

#include <vantor_kit/shaderfixtures.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

using namespace Vantor;

namespace {

struct GpuRayQuery : ValidatedGpu {};

// The eight rays of ray_shadow.comp (x = -3.5 to 3.5 at y = z = 0, towards +z) against the scene.
std::vector<uint32_t> traceRays(Device& dev, const AccelerationStructure& tlas) {
  const auto& f    = vantor_kit::shaderFixture("ray_shadow.comp");
  const auto trace = dev.pipeline(dev.shader(f.words, f.bytes));
  auto lit         = dev.ssbo(Uninitialized, 8 * sizeof(uint32_t));
  auto cmd         = dev.commandBuffer();
  {
    auto enc = cmd.startEncoding(dev);
    enc.setFramebuffer({});
    enc.setPipeline(trace);
    enc.setBinding(0, tlas);
    enc.setBinding(1, lit);
    enc.dispatch(1, 1, 1);
  }
  dev.submit(cmd).wait();
  std::vector<uint32_t> out(8);
  dev.readBytes(lit, out.data(), out.size() * sizeof(uint32_t));
  return out;
}

TEST_F(GpuRayQuery, AnOccluderShadowsTheRaysItCrossesAndNoOthers) {
  Device dev(*api);
  if (!dev.properties().raytracing.rayQuery) GTEST_SKIP() << "the device has no ray queries";
  // A triangle at z = 5 whose cut along y = 0 runs from x = -0.8 to 0.8; the instance that moves it
  // right by 2 units covers x = 1.2 to 2.8 instead.
  const float vertices[]   = {-1.2f, -1.f, 5.f, 1.2f, -1.f, 5.f, 0.f, 2.f, 5.f};
  const uint32_t indices[] = {0, 1, 2};
  auto vbo                 = dev.ssbo(vertices, sizeof(vertices));
  auto ibo                 = dev.ssbo(indices, sizeof(indices));
  auto blas = dev.blas({RtGeometry{&vbo, 3 * sizeof(float), &ibo, Detail::IndexClass::i32, 0, 3}});

  struct Case {
    const char* what;
    float shiftX;
    std::vector<uint32_t> lit;
  };
  const Case cases[] = {
      {"in place", 0.f, {1, 1, 1, 0, 0, 1, 1, 1}},
      {"moved right", 2.f, {1, 1, 1, 1, 1, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RtInstance inst;
    inst.mat = Matrix4x4::mkIdentity();
    inst.mat.translate(c.shiftX, 0, 0);
    inst.blas = &blas;
    auto tlas = dev.tlas({inst});
    EXPECT_EQ(traceRays(dev, tlas), c.lit);
  }
  // An empty scene lights every point.
  auto empty = dev.tlas(nullptr, 0);
  EXPECT_EQ(traceRays(dev, empty), std::vector<uint32_t>(8, 1u));
}

}  // namespace
