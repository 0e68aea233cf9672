/*
 * Clears images of a real window's swapchain through recorded passes and checks that each
 * recording waits for the image's acquisition exactly once. Every frame opens two passes on the
 * current image, looks at the sync records and logged attachments, submits and presents. The last
 * frame's colour is then read back from the window. The fixture takes the display lock and a
 * visible window before any of this.
 */
#include "../api/displaytest.h"
#include "gpurecordingtest.h"

#include <Vantor/gapi/vulkan/vswapchain.h>
#include <Vantor/system/systemapi.h>
#include <vantor_kit/windowreadback.h>

#include <memory>

using namespace Vantor;
using namespace Vantor::Detail;
using Log = VCommandLog;
using gpu_recording::GpuRecording;

namespace {

// Passes into the images of a window's swapchain.
struct GpuRecordingSwapchain : GpuRecording {
  void SetUp() override {
    VANTOR_REQUIRE_DISPLAY();
    lock = std::make_unique<vantor_kit::DisplayLock>();
    GpuRecording::SetUp();
    window = SystemApi::createWindow(nullptr, 96, 64);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(vantor_kit::waitViewable(window));
  }
  void TearDown() override {
    // TearDown runs even after SetUp stopped early, hence the checks on env and window. The lock
    // is a member, so it is released after the window is gone.
    if (env) GpuRecording::TearDown();
    if (window != nullptr) SystemApi::destroyWindow(window);
  }

  std::unique_ptr<vantor_kit::DisplayLock> lock;
  SystemApi::Window* window = nullptr;
};

TEST_F(GpuRecordingSwapchain, PassesIntoSwapchainImagesWaitForTheirAcquisitionOnce) {
  VSwapchain sw(device(), window);
  ASSERT_GT(sw.imageCount(), 0u);
  auto cmd            = commandBuffer();
  const float last[3] = {0.2f, 0.8f, 0.4f};
  for (int frame = 0; frame < 4; ++frame) {
    // Emptied each frame, so that the two begins counted below belong to this frame.
    log.entries.clear();
    const uint32_t img = sw.currentBackBufferIndex();
    FrameBufferDesc fbo;
    fbo.frm[0]        = TextureFormat::Undefined;
    fbo.sw[0]         = &sw;
    fbo.imgId[0]      = img;
    fbo.desc[0].load  = AccessOp::Clear;
    fbo.desc[0].store = AccessOp::Preserve;
    fbo.desc[0].clear = frame == 3 ? Vec4(last[0], last[1], last[2], 1) : Vec4(1, 0, 0, 1);
    cmd->begin();
    cmd->beginRendering(fbo, 1, sw.w(), sw.h());
    cmd->endRendering();
    // A second pass into the same image adds no second wait; an image no slot acquired adds none.
    FrameBufferDesc again = fbo;
    again.desc[0].load    = AccessOp::Preserve;
    cmd->beginRendering(again, 1, sw.w(), sw.h());
    cmd->endRendering();
    cmd->addDependency(sw, sw.imageCount() + 5);
    ASSERT_EQ(cmd->swapchainSync.size(), 1u);
    EXPECT_EQ(cmd->swapchainSync[0], sw.findSync(img));
    auto begins = log.of(emulated() ? Log::BeginRenderPass : Log::BeginRendering);
    ASSERT_EQ(begins.size(), 2u);
    EXPECT_EQ(begins[0]->attachments[0].view, uint64_t(sw.views[img]));
    EXPECT_EQ(begins[0]->attachments[0].format, uint32_t(VK_FORMAT_B8G8R8A8_UNORM));
    EXPECT_EQ(begins[0]->args[2], sw.w());
    EXPECT_EQ(begins[0]->args[3], sw.h());
    cmd->end();
    auto fence = device().submit(*cmd);
    EXPECT_EQ(sw.sync[sw.frameId].state, VSwapchain::S_Draw);
    sw.present();
    // The same command buffer is recorded again in the next round, so the GPU must be done with
    // it.
    fence->wait();
  }
  // Packs 8 bits a channel with red on top: 51, 204 and 102 give 0x33CC66. The earlier frames are
  // pure red, so a stale image can't match.
  const uint32_t rgb = (uint32_t(last[0] * 255.f + 0.5f) << 16) | (uint32_t(last[1] * 255.f + 0.5f) << 8) |
                       uint32_t(last[2] * 255.f + 0.5f);
  const auto px =
      vantor_kit::readWindowUntil(window, [&](const vantor_kit::WindowPixels& p) { return p.uniform(rgb); });
  EXPECT_TRUE(px.uniform(rgb)) << std::hex << (px.rgb.empty() ? 0u : px.at(48, 32));
  // The next begin forgets the records of the last recording.
  cmd->begin();
  EXPECT_TRUE(cmd->swapchainSync.empty());
  cmd->end();
}

}  // namespace
