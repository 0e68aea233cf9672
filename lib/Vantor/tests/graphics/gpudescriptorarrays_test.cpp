// Descriptor arrays on a device with descriptor indexing (Mesa 25's lavapipe; Mesa 22's has none):
// a texture read through the array by a non-uniform index reads as it does bound on its own.
#include "validatedgpu.h"

#include <Vantor/formats/pixmap.h>
#include <Vantor/graphics/device.h>
#include <Vantor/graphics/encoder.h>

#include <vantor_kit/shaderfixtures.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

using namespace Vantor;

namespace {

struct GpuDescriptorArrays : ValidatedGpu {};

// Builds a compute pipeline from a shader fixture looked up by name.
ComputePipeline program(Device& dev, const char* name) {
  const auto& f = vantor_kit::shaderFixture(name);
  return dev.pipeline(dev.shader(f.words, f.bytes));
}

// Records one command buffer, waits for the GPU to finish it and returns the first `floats` values
// of `out`, which must be at least that large. The inner block destroys the encoder, and so ends
// the recording, before the buffer is submitted.
std::vector<float> run(Device& dev, const StorageBuffer& out, size_t floats,
                       const std::function<void(Encoder<CommandBuffer>&)>& record) {
  auto cmd = dev.commandBuffer();
  {
    auto enc = cmd.startEncoding(dev);
    enc.setFramebuffer({});
    record(enc);
  }
  dev.submit(cmd).wait();
  std::vector<float> got(floats);
  dev.readBytes(out, got.data(), floats * sizeof(float));
  return got;
}

TEST_F(GpuDescriptorArrays, EachTextureReadsThroughTheArrayAsItDoesBound) {
  Device dev(*api);
  if (!dev.properties().descriptors.nonUniformIndexing)
    GTEST_SKIP() << "the device has no descriptor indexing";
  constexpr size_t N                                  = 4;
  // Four different colours, so a read through the wrong index cannot pass unnoticed.
  const std::array<std::array<uint8_t, 4>, N> colours = {
      {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 128}, {51, 102, 153, 204}}};
  std::vector<Texture2d> textures;
  for (const auto& c : colours) {
    Pixmap pm(1, 1, TextureFormat::RGBA8);
    std::memcpy(pm.data(), c.data(), 4);
    textures.push_back(dev.texture(pm, false));
  }
  // The pointers are taken only once `textures` is complete, as a push_back that grows the vector
  // would move its elements and leave earlier pointers dangling.
  std::vector<const Texture2d*> list;
  for (const auto& t : textures) list.push_back(&t);
  const auto array = dev.descriptors(list, Sampler::nearest());

  const auto bound                  = program(dev, "fetch_texels.comp");
  const auto bindless               = program(dev, "bindless_fetch.comp");
  auto out                          = dev.ssbo(Uninitialized, N * 16 * 4);
  // The results are copied out before the loop below writes to the same buffer. Texture i fills
  // the floats 4 * i to 4 * i + 3, so the third texture (i = 2) starts at float 8.
  const std::vector<float> viaArray = run(dev, out, N * 4, [&](auto& enc) {
    enc.setPipeline(bindless);
    enc.setBinding(0, array);
    enc.setBinding(1, out);
    enc.dispatch(1, 1, 1);
  });
  for (size_t i = 0; i < N; ++i) {
    SCOPED_TRACE(i);
    // fetch_texels.comp reads every texel of a 1x1 texture: the one.
    const std::vector<float> alone = run(dev, out, 4, [&](auto& enc) {
      enc.setPipeline(bound);
      enc.setBinding(0, textures[i], Sampler::nearest());
      enc.setBinding(1, out);
      enc.dispatch(1, 1, 1);
    });
    for (size_t c = 0; c < 4; ++c) {
      // The two routes must agree exactly, while the comparison with the source colour allows for
      // the rounding of a division by 255.
      EXPECT_EQ(viaArray[4 * i + c], alone[c]) << c;
      EXPECT_FLOAT_EQ(alone[c], colours[i][c] / 255.f) << c;
    }
  }
}

}  // namespace
