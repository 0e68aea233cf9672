#include "countingnew.h"

#include <Vantor/gapi/resourcestate.h>
#include <Vantor/gapi/vulkan/vcommandbuffer.h>
#include <Vantor/gapi/vulkan/vdevice.h>
#include <Vantor/gapi/vulkanapi.h>
#include <vantor_kit/gpufakes.h>
#include <vantor_kit/residentdrivers.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Vantor;
using namespace Vantor::Detail;

namespace {

// Counts barrier calls without keeping them, so only the tracker's own allocations are seen.
struct CountingCommandBuffer : vantor_kit::RecordingCommandBuffer {
  void barrier(const AbstractGraphicsApi::SyncDesc&, const AbstractGraphicsApi::BarrierDesc*,
               size_t cnt) override {
    ++barrierCalls;
    transitions += cnt;
  }
  int barrierCalls   = 0;
  size_t transitions = 0;
};

TEST(GpuAllocations, AccessReportsAndAFlushOf64TransitionsAllocateNothing) {
  vantor_kit::FakeCounters counters;
  std::vector<std::unique_ptr<vantor_kit::FakeTexture>> tex;
  for (uint32_t i = 0; i < 64; ++i)
    tex.push_back(std::make_unique<vantor_kit::FakeTexture>(&counters, 1, NonUniqResId(1u << (i % 32))));
  ResourceState rs;
  CountingCommandBuffer cmd;
  auto round = [&] {
    for (auto& t : tex) rs.setLayout(*t, ResourceLayout::TransferDst, 0, true);
    rs.onTranferUsage(I_None, NonUniqResId(3), false);
    rs.flush(cmd);
    for (auto& t : tex) rs.setLayout(*t, ResourceLayout::Default, 0, false);
    rs.onUavUsage(NonUniqResId(3), NonUniqResId(12), S_Compute, false);
    rs.flush(cmd);
  };
  round();  // the record list takes its room once
  const auto before = allocationCount();
  round();
  EXPECT_EQ(allocationCount(), before);
  EXPECT_EQ(cmd.transitions, 4u * 64u);
}

TEST(GpuAllocations, SubmissionWith32WaitsAnd64ChunksAllocatesNothing) {
  // Without the validation layer: it is C++ and its own allocations would reach this program's
  // counting operator new.
  VulkanApi api;
  vantor_kit::keepVulkanDriversLoaded();
  {
    std::unique_ptr<VDevice> device(static_cast<VDevice*>(api.createDevice("")));
    auto& dev = *device;

    // 32 semaphores signalled by a plain submission stand in for acquired swapchain images.
    std::vector<VkSemaphore> sem(32);
    for (auto& s : sem) {
      VkSemaphoreCreateInfo info{};
      info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
      vkCreateSemaphore(dev.device.impl, &info, nullptr, &s);
    }
    VkSubmitInfo signal{};
    signal.sType                = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    signal.signalSemaphoreCount = uint32_t(sem.size());
    signal.pSignalSemaphores    = sem.data();
    dev.graphicsQueue->submit(1, &signal, VK_NULL_HANDLE);

    std::vector<VSwapchain::Sync> sync(32);
    VCommandBuffer cmd(dev, VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT);
    cmd.begin();
    for (int i = 1; i < 64; ++i) cmd.newChunk();
    cmd.end();
    for (size_t i = 0; i < sync.size(); ++i) {
      sync[i] = {VSwapchain::S_Pending, uint32_t(i), sem[i]};
      cmd.swapchainSync.push_back(&sync[i]);
    }
    ASSERT_EQ(cmd.chunks.size(), 64u);
    // The fence slot exists already, so the submission itself is all that is counted.
    {
      VCommandBuffer warm(dev, VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT);
      warm.begin();
      warm.end();
      dev.submit(warm)->wait();
    }
    const auto before = allocationCount();
    auto fence        = dev.submit(cmd);
    EXPECT_EQ(allocationCount(), before);
    fence->wait();
    for (auto& s : sync) EXPECT_EQ(s.state, VSwapchain::S_Draw);
    dev.waitIdle();
    for (auto& s : sem) vkDestroySemaphore(dev.device.impl, s, nullptr);
    fence.reset();
  }
}

}  // namespace
