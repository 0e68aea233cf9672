// Writing the descriptor set of one draw: a 4-binding layout (uniform buffer, texture, storage
// buffer, sampled image) pushed through VPushDescriptor on the first device; the command buffer's
// pools are returned every 1000 sets, as a frame's reset would.
#include <Vantor/gapi/vulkan/vbuffer.h>
#include <Vantor/gapi/vulkan/vdevice.h>
#include <Vantor/gapi/vulkan/vpushdescriptor.h>
#include <Vantor/gapi/vulkan/vtexture.h>
#include <Vantor/gapi/vulkanapi.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace Vantor;
using namespace Vantor::Detail;
using R = ShaderReflection;

void BM_PushDescriptorFourBindings(benchmark::State& state) {
  std::unique_ptr<VulkanApi> api;
  std::unique_ptr<VDevice> dev;
  try {
    api = std::make_unique<VulkanApi>();
    dev.reset(static_cast<VDevice*>(api->createDevice("")));
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  {
    VBuffer ubo  = dev->allocator.alloc(nullptr, 256, MemUsage::UniformBuffer, BufferHeap::Device);
    VBuffer ssbo = dev->allocator.alloc(nullptr, 1024, MemUsage::StorageBuffer, BufferHeap::Device);
    VTexture tex = dev->allocator.alloc(64, 64, 0, 1, TextureFormat::RGBA8, false);

    R::LayoutDesc lay;
    for (auto& c : lay.bindings) c = R::Count;
    const R::Class cls[4] = {R::Ubo, R::Texture, R::SsboRW, R::Image};
    for (uint32_t i = 0; i < 4; ++i) {
      lay.bindings[i] = cls[i];
      lay.stage[i]    = R::Fragment;
      lay.count[i]    = 1;
      lay.active |= 1u << i;
    }
    Bindings b;
    b.data[0]   = &ubo;
    b.data[1]   = &tex;
    b.data[2]   = &ssbo;
    b.data[3]   = &tex;
    b.offset[3] = AbstractGraphicsApi::AllMips;

    VPushDescriptor pd(*dev);
    size_t n = 0;
    for (auto _ : state) {
      benchmark::DoNotOptimize(pd.push({}, lay, b));
      if (++n % 1000 == 0) pd.reset();
    }
    pd.reset();
    state.SetItemsProcessed(int64_t(n));
  }
  dev.reset();
}
BENCHMARK(BM_PushDescriptorFourBindings);

}  // namespace
