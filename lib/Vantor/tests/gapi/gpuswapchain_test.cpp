/*
 * Drives a swapchain on a real window: creation, presenting with and without drawing, resizing,
 * minimising, a missing window and a destroyed one. The tests follow a ring of sync slots: an
 * acquired image makes the slot at frameId pending, a submission that draws to it sets S_Draw, and
 * present() moves frameId on and acquires the next image. When there is no image to present,
 * present() throws SwapchainSuboptimal, and reset() is the way back once the window has a size.
 */
#include "../api/displaytest.h"
#include "gputest.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/exceptions/exception.h>
#include <Vantor/gapi/vulkan/vcommandbuffer.h>
#include <Vantor/gapi/vulkan/vframebuffermap.h>
#include <Vantor/gapi/vulkan/vswapchain.h>
#include <Vantor/system/systemapi.h>
#include <vantor_kit/renderingpass.h>
#include <vantor_kit/swapchainclear.h>
#include <vantor_kit/windowdriver.h>
#include <vantor_kit/windowreadback.h>

#include <atomic>
#include <memory>
#include <system_error>
#include <vector>

using namespace Vantor;
using namespace Vantor::Detail;

namespace {

// Colours whose 8-bit values survive the trip through a UNORM image exactly.
struct Colour {
  float r, g, b;
  // Rounds each channel and packs red on top: {0.2, 0.4, 0.6} becomes 51, 102, 153, so 0x336699.
  uint32_t rgb() const {
    return (uint32_t(r * 255.f + 0.5f) << 16) | (uint32_t(g * 255.f + 0.5f) << 8) |
           uint32_t(b * 255.f + 0.5f);
  }
};

// Whether the next client-area query reports a minimised window.
std::atomic<bool> minimised{false};

// Passed to the swapchain as a plain function pointer, which can't carry state, so its switch is a
// global. An empty rectangle is how a minimised window shows.
Rect clientOrMinimised(SystemApi::Window* w) {
  if (minimised.load()) return Rect{0, 0, 0, 0};
  return SystemApi::windowClientRect(w);
}

struct GpuSwapchain : GpuTest {
  void SetUp() override {
    VANTOR_REQUIRE_DISPLAY();
    lock = std::make_unique<vantor_kit::DisplayLock>();
    GpuTest::SetUp();
    window = SystemApi::createWindow(nullptr, 320, 240);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(vantor_kit::waitViewable(window));
    minimised = false;
  }
  void TearDown() override {
    // env is checked because TearDown also runs when SetUp stopped before the base was set up. The
    // switch is cleared so that no later test starts minimised.
    if (env) GpuTest::TearDown();
    if (window != nullptr) SystemApi::destroyWindow(window);
    minimised = false;
  }

  // One frame drawn through the device's submission: the clear waits on the image's acquisition.
  void drawFrame(VSwapchain& sw, vantor_kit::SwapchainClear& clear, Colour c) {
    auto cmd = std::make_unique<VCommandBuffer>(device(), VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT);
    cmd->begin();
    clear.record(cmd->impl, sw.currentBackBufferIndex(), c.r, c.g, c.b);
    cmd->end();
    // The clear is recorded straight into the Vulkan command buffer, so the test itself adds the
    // sync record that makes the submission wait for the image. It must do so before submit(). The
    // lookup also comes before present(), which changes the current image.
    VSwapchain::Sync* s = sw.findSync(sw.currentBackBufferIndex());
    ASSERT_NE(s, nullptr);
    cmd->swapchainSync.push_back(s);
    auto fence = device().submit(*cmd);
    EXPECT_EQ(s->state, VSwapchain::S_Draw);
    sw.present();
    // The command buffer is destroyed when the function returns and must not be in use by then.
    fence->wait();
  }

  // The slot that holds the acquired image is pending and names it.
  static void expectAcquired(VSwapchain& sw) {
    // Checked first, since frameId indexes sync on the next line.
    ASSERT_LT(sw.frameId, sw.imageCount());
    const auto& s = sw.sync[sw.frameId];
    EXPECT_EQ(s.state, VSwapchain::S_Pending);
    EXPECT_EQ(s.imgId, sw.currentBackBufferIndex());
    EXPECT_EQ(s.acquire, sw.aquireSem[sw.frameId]);
    EXPECT_LT(sw.currentBackBufferIndex(), sw.imageCount());
  }

  static vantor_kit::WindowPixels waitForColour(SystemApi::Window* w, Colour c) {
    return vantor_kit::readWindowUntil(w,
                                       [&](const vantor_kit::WindowPixels& p) { return p.uniform(c.rgb()); });
  }

  std::unique_ptr<vantor_kit::DisplayLock> lock;
  SystemApi::Window* window = nullptr;
};

TEST_F(GpuSwapchain, ItsImagesFitTheWindowAndClearedFramesReachTheScreen) {
  VSwapchain sw(device(), window);
  const auto support = VDevice::querySwapChainSupport(device().physicalDevice, sw.surface);
  // One more than the minimum, capped by the maximum, where Vulkan uses 0 for no limit: minimum 2
  // and maximum 2 give 2, minimum 2 and maximum 0 give 3.
  uint32_t expected  = support.capabilities.minImageCount + 1;
  if (support.capabilities.maxImageCount > 0 && expected > support.capabilities.maxImageCount)
    expected = support.capabilities.maxImageCount;
  EXPECT_EQ(sw.imageCount(), expected);
  EXPECT_EQ(sw.images.size(), sw.views.size());
  EXPECT_EQ(sw.sync.size(), sw.views.size());
  EXPECT_EQ(sw.w(), 320u);
  EXPECT_EQ(sw.h(), 240u);
  EXPECT_EQ(sw.format(), VK_FORMAT_B8G8R8A8_UNORM);
  expectAcquired(sw);
  EXPECT_EQ(sw.findSync(sw.currentBackBufferIndex()), &sw.sync[sw.frameId]);

  vantor_kit::SwapchainClear clear(device(), sw);
  const Colour colours[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.2f, 0.4f, 0.6f}, {1, 0.8f, 0}};
  for (const auto& c : colours) {
    const uint32_t slot = sw.frameId;
    drawFrame(sw, clear, c);
    EXPECT_EQ(sw.frameId, (slot + 1) % sw.imageCount());
    // With a single image the next slot is the same one and already pending again; otherwise the
    // slot left behind is idle.
    EXPECT_EQ(sw.sync[slot].state, sw.frameId == slot ? VSwapchain::S_Pending : VSwapchain::S_Idle);
    expectAcquired(sw);
  }
  const auto pixels = waitForColour(window, colours[4]);
  EXPECT_EQ(pixels.w, 320);
  EXPECT_EQ(pixels.h, 240);
  EXPECT_TRUE(pixels.uniform(colours[4].rgb())) << std::hex << (pixels.rgb.empty() ? 0 : pixels.at(160, 120));
}

TEST_F(GpuSwapchain, AResetAfterAResizeGivesTheNewSizeWithItsFirstImageAcquired) {
  VSwapchain sw(device(), window);
  const VkSurfaceKHR surface = sw.surface;
  {
    // Built from the swapchain as it is now, so its scope ends before the reset replaces the
    // images.
    vantor_kit::SwapchainClear clear(device(), sw);
    drawFrame(sw, clear, {1, 0, 0});
  }
  vantor_kit::WindowDriver driver;
  driver.resizeWindow(window, 200, 150);
  driver.settle();
  // The driver may or may not report the change; either way the caller resets.
  try {
    for (int i = 0; i < 3; ++i) sw.present();
  } catch (const SwapchainSuboptimal&) {
  }
  sw.reset();
  EXPECT_EQ(sw.surface, surface);
  EXPECT_EQ(sw.w(), 200u);
  EXPECT_EQ(sw.h(), 150u);
  expectAcquired(sw);

  vantor_kit::SwapchainClear clear(device(), sw);
  const Colour c{0, 0.6f, 0.4f};
  drawFrame(sw, clear, c);
  drawFrame(sw, clear, c);
  const auto pixels = waitForColour(window, c);
  EXPECT_EQ(pixels.w, 200);
  EXPECT_TRUE(pixels.uniform(c.rgb()));
}

TEST_F(GpuSwapchain, FramesPresentedWithoutADrawNeitherHangNorLeaveAcquisitionsBehind) {
  VSwapchain sw(device(), window);
  vantor_kit::SwapchainClear clear(device(), sw);
  // Twice round every slot without drawing, then drawn and undrawn frames mixed.
  for (uint32_t i = 0; i < 2 * sw.imageCount(); ++i) {
    // In the second round each slot is used again. An acquire semaphore that nothing waited on
    // would still be signalled, and Vulkan doesn't allow acquiring with it.
    sw.present();
    expectAcquired(sw);
  }
  for (int i = 0; i < 4; ++i) {
    if (i % 2 == 0)
      drawFrame(sw, clear, {0, 0, 1});
    else
      sw.present();
    expectAcquired(sw);
  }
  drawFrame(sw, clear, {1, 1, 0});
  EXPECT_TRUE(waitForColour(window, {1, 1, 0}).uniform(Colour{1, 1, 0}.rgb()));
}

// The surface exists from the start, while the swapchain and its images come and go with the
// client size seen at each reset.
TEST_F(GpuSwapchain, AMinimisedWindowHasNoImagesUntilAResetAfterItIsShown) {
  minimised = true;
  VSwapchain sw(device(), window, &clientOrMinimised);
  EXPECT_NE(sw.surface, VkSurfaceKHR(VK_NULL_HANDLE));
  EXPECT_EQ(sw.imageCount(), 0u);
  EXPECT_EQ(sw.w(), 0u);
  EXPECT_EQ(sw.h(), 0u);
  EXPECT_EQ(sw.swapChain, VkSwapchainKHR(VK_NULL_HANDLE));
  EXPECT_THROW(sw.present(), SwapchainSuboptimal);

  minimised = false;
  sw.reset();
  EXPECT_EQ(sw.w(), 320u);
  expectAcquired(sw);
  sw.present();

  minimised = true;
  sw.reset();
  EXPECT_EQ(sw.imageCount(), 0u);
  EXPECT_TRUE(sw.sync.empty());
  EXPECT_THROW(sw.present(), SwapchainSuboptimal);
}

TEST_F(GpuSwapchain, WithoutAWindowThereIsNoSurfaceAndNothingToPresent) {
  VSwapchain sw(device(), nullptr);
  EXPECT_EQ(sw.surface, VkSurfaceKHR(VK_NULL_HANDLE));
  EXPECT_EQ(sw.imageCount(), 0u);
  sw.reset();
  EXPECT_EQ(sw.imageCount(), 0u);
  EXPECT_THROW(sw.present(), SwapchainSuboptimal);
}

TEST_F(GpuSwapchain, ARebuildBringsTheFrameSlotBelowTheImageCount) {
  VSwapchain sw(device(), window);
  // As after a rebuild that gave fewer images than the one before.
  sw.frameId = sw.imageCount() + 3;
  sw.reset();
  expectAcquired(sw);
  sw.present();
  expectAcquired(sw);
}

TEST_F(GpuSwapchain, PresentWithoutAnAcquiredImageAsksForAReset) {
  VSwapchain sw(device(), window);
  // What a failed acquisition leaves: the slot idle.
  sw.present();
  sw.sync[sw.frameId] = VSwapchain::Sync{};
  EXPECT_THROW(sw.present(), SwapchainSuboptimal);
  sw.reset();
  expectAcquired(sw);
  sw.present();
}

TEST_F(GpuSwapchain, AWindowTheServerNoLongerHasCannotBePresentedTo) {
  vantor_kit::WindowDriver().destroyNativeWindow(window);
  try {
    VSwapchain sw(device(), window);
    // Reached only if the constructor didn't throw, which is a failure here.
    ADD_FAILURE() << "a swapchain with " << sw.imageCount() << " images";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::error_code(GraphicsErrc::NoDevice));
  }
}

TEST_F(GpuSwapchain, FramebuffersOverItsViewsLeaveTheDevicesCacheWithTheViews) {
  VSwapchain sw(device(), window);
  EXPECT_EQ(sw.map, &device().fboMap);
  const size_t before = device().fboMap.framebufferCount();
  for (VkImageView v : sw.views) {
    vantor_kit::RenderingPass pass(sw.w(), sw.h());
    pass.colour(v, sw.format(), VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE);
    // find() makes a framebuffer for a view it hasn't met, so the count grows by one for each
    // image. The reset replaces the views, and the entries made for the old ones must go with
    // them.
    ASSERT_NE(device().fboMap.find(pass.info(), pass.formats()), nullptr);
  }
  EXPECT_EQ(device().fboMap.framebufferCount(), before + sw.imageCount());
  sw.reset();
  EXPECT_EQ(device().fboMap.framebufferCount(), before);
}

TEST_F(GpuSwapchain, TheBackendSlotsMakeAndPresentASwapchain) {
  std::unique_ptr<AbstractGraphicsApi::Swapchain> sw(api().createSwapchain(window, &device()));
  ASSERT_NE(sw, nullptr);
  EXPECT_EQ(sw->w(), 320u);
  EXPECT_GT(sw->imageCount(), 0u);
  api().present(&device(), sw.get());
  EXPECT_LT(sw->currentBackBufferIndex(), sw->imageCount());
}

}  // namespace
