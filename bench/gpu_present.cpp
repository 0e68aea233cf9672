// Frames per second of a present loop on an X window (Xvfb under the smoke run): each frame clears the
// acquired image, submits through the device with the wait on its acquisition, and presents; and the
// same loop presenting frames that were never drawn. Figures are informative only.
#include <vantor_kit/swapchainclear.h>
#include <vantor_kit/windowreadback.h>

#include <Vantor/gapi/vulkan/vcommandbuffer.h>
#include <Vantor/gapi/vulkan/vdevice.h>
#include <Vantor/gapi/vulkan/vswapchain.h>
#include <Vantor/gapi/vulkanapi.h>
#include <Vantor/system/systemapi.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace Vantor;
using namespace Vantor::Detail;

struct Window {
  SystemApi::Window* impl = nullptr;
  Window(uint32_t w, uint32_t h) : impl(SystemApi::createWindow(nullptr, w, h)) {}
  ~Window() {
    if (impl != nullptr) SystemApi::destroyWindow(impl);
  }
};

void presentLoop(benchmark::State& state, bool draw) {
  const auto w = uint32_t(state.range(0));
  const auto h = uint32_t(state.range(1));
  std::unique_ptr<VulkanApi> api;
  std::unique_ptr<VDevice> dev;
  std::unique_ptr<Window> win;
  std::unique_ptr<VSwapchain> sw;
  try {
    api = std::make_unique<VulkanApi>();
    dev.reset(static_cast<VDevice*>(api->createDevice("")));
    win = std::make_unique<Window>(w, h);
    if (win->impl == nullptr || !vantor_kit::waitViewable(win->impl)) throw std::runtime_error("no window");
    sw = std::make_unique<VSwapchain>(*dev, win->impl);
    if (sw->imageCount() == 0) throw std::runtime_error("no swapchain images");
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  {
    vantor_kit::SwapchainClear clear(*dev, *sw);
    // One recording per image, each resubmitted only after its last run finished.
    std::vector<std::unique_ptr<VCommandBuffer>> cmd;
    std::vector<std::shared_ptr<VFence>> fence(sw->imageCount());
    for (uint32_t i = 0; i < sw->imageCount(); ++i) {
      cmd.push_back(std::make_unique<VCommandBuffer>(*dev, VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT));
      cmd.back()->begin();
      clear.record(cmd.back()->impl, i, float(i) / float(sw->imageCount()), 0.5f, 0.25f);
      cmd.back()->end();
    }
    int64_t frames = 0;
    for (auto _ : state) {
      if (draw) {
        const uint32_t i = sw->currentBackBufferIndex();
        if (fence[i]) fence[i]->wait();
        cmd[i]->swapchainSync.clear();
        cmd[i]->swapchainSync.push_back(sw->findSync(i));
        fence[i] = dev->submit(*cmd[i]);
      }
      sw->present();
      ++frames;
    }
    dev->waitIdle();
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    fence.clear();
    cmd.clear();
  }
  sw.reset();
  win.reset();
  dev.reset();
}

void BM_PresentClearedFrames(benchmark::State& state) {
  presentLoop(state, true);
}
BENCHMARK(BM_PresentClearedFrames)->Args({320, 240})->Args({1024, 768})->UseRealTime();

void BM_PresentUndrawnFrames(benchmark::State& state) {
  presentLoop(state, false);
}
BENCHMARK(BM_PresentUndrawnFrames)->Args({320, 240})->UseRealTime();

}  // namespace
