// Reflection of a typical vertex and fragment program (what creating a shader costs besides the
// driver), and the lookup of an already built graphics pipeline instance (what a command buffer
// pays when it switches pipelines).
#include <vantor_kit/shaderfixtures.h>

#include <Vantor/gapi/shader.h>
#include <Vantor/gapi/vulkan/vdevice.h>
#include <Vantor/gapi/vulkan/vpipeline.h>
#include <Vantor/gapi/vulkanapi.h>
#include <Vantor/graphics/renderstate.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace Vantor;
using namespace Vantor::Detail;

// Both fixtures are fetched before the loop, so the timing covers just building and destroying the
// two Shader objects from SPIR-V words already in memory. No device is needed. Each iteration
// counts as two items, which makes the reported rate one per program.
void BM_ReflectVertexAndFragment(benchmark::State& state) {
  const auto& vs = vantor_kit::shaderFixture("basic.vert");
  const auto& fs = vantor_kit::shaderFixture("basic.frag");
  for (auto _ : state) {
    const Shader v(vs.words, vs.bytes);
    const Shader f(fs.words, fs.bytes);
    benchmark::DoNotOptimize(v.lay.data());
    benchmark::DoNotOptimize(f.lay.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 2);
}
BENCHMARK(BM_ReflectVertexAndFragment)->Unit(benchmark::kMicrosecond);

// Four instances (two formats, two strides); the one asked for is found last.
void BM_PipelineInstanceHit(benchmark::State& state) {
  std::unique_ptr<VulkanApi> api;
  std::unique_ptr<VDevice> dev;
  try {
    api = std::make_unique<VulkanApi>();
    dev.reset(static_cast<VDevice*>(api->createDevice("")));
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  // The instances below are described by a VkPipelineRenderingCreateInfoKHR, which belongs to
  // dynamic rendering, so a device without it skips.
  if (!dev->props.hasDynRendering) {
    state.SkipWithError("the device has no dynamic rendering");
    return;
  }
  {
    // The inner block releases the shaders and the pipeline while the device still exists.
    const auto& vf                          = vantor_kit::shaderFixture("basic.vert");
    const auto& ff                          = vantor_kit::shaderFixture("basic.frag");
    auto vs                                 = api->createShader(dev.get(), vf.words, vf.bytes);
    auto fs                                 = api->createShader(dev.get(), ff.words, ff.bytes);
    const AbstractGraphicsApi::Shader* sh[] = {vs.get(), fs.get()};
    auto p   = api->createPipeline(dev.get(), RenderState(), Topology::Triangles, sh, 2);
    auto& vp = static_cast<VPipeline&>(*p);

    const VkFormat formats[]              = {VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R16G16B16A16_SFLOAT};
    VkPipelineRenderingCreateInfoKHR info = {};
    info.sType                            = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO_KHR;
    info.colorAttachmentCount             = 1;
    for (const VkFormat& f : formats)
      for (size_t stride : {20, 32}) {
        // f is a reference into formats, so the stored pointer stays valid after this loop ends.
        info.pColorAttachmentFormats = &f;
        // Builds the instances ahead of timing, in the order RGBA8 with stride 20, RGBA8 with 32,
        // RGBA16F with 20, RGBA16F with 32.
        vp.instance(info, VK_NULL_HANDLE, vp.pipelineLayout, stride);
      }
    info.pColorAttachmentFormats = &formats[1];
    // Format and stride match the fourth instance built above, so the loop times a lookup and not
    // a pipeline build.
    for (auto _ : state) benchmark::DoNotOptimize(vp.instance(info, VK_NULL_HANDLE, vp.pipelineLayout, 32));
  }
  dev->waitIdle();
}
BENCHMARK(BM_PipelineInstanceHit);

}  // namespace
