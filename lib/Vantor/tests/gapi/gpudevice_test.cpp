/*
 * Checks what an opened Vulkan device offers the code above it: one queue shared by graphics and
 * present, function pointers that agree with the property flags, a placeholder buffer made once,
 * and command pools that can be moved. Most cases use the device of the common fixture, while a
 * derived fixture masks debug markers through extraMask and then records and submits marker calls.
 * The last case builds an environment of its own, makes one invalid call, shuts down and then
 * reads the collected validation errors.
 */
#include "gputest.h"

#include <Vantor/gapi/vulkan/vcapabilitymask.h>
#include <Vantor/gapi/vulkan/vcommandbuffer.h>
#include <Vantor/gapi/vulkan/vcommandpool.h>

using namespace Vantor;
using namespace Vantor::Detail;

namespace {

using GpuDevice = GpuTest;

TEST_F(GpuDevice, OneQueueSlotServesGraphicsAndPresent) {
  auto& d = device();
  EXPECT_EQ(d.props.graphicsFamily, d.props.presentFamily);
  ASSERT_NE(d.graphicsQueue, nullptr);
  EXPECT_EQ(d.graphicsQueue, d.presentQueue);
  // Both roles point at slot 0, so slot 1 must stay unfilled.
  EXPECT_EQ(d.graphicsQueue, &d.queues[0]);
  EXPECT_EQ(d.queues[1].impl, VkQueue(VK_NULL_HANDLE));
  d.waitIdle();
}

TEST_F(GpuDevice, ExtensionFunctionsFollowTheFlags) {
  auto& d = device();
  EXPECT_EQ(d.vkQueueSubmit2 != nullptr, d.props.hasSync2);
  EXPECT_EQ(d.vkCmdBeginRenderingKHR != nullptr, d.props.hasDynRendering);
  EXPECT_EQ(d.vkGetBufferMemoryRequirements2 != nullptr, d.props.hasMemRq2);
  EXPECT_EQ(d.vkCmdDrawMeshTasks != nullptr, d.props.meshlets.meshShader);
  // The marker entries are expected to be non-null whatever the flags say, so callers need no
  // check before a call.
  EXPECT_NE(d.vkCmdDebugMarkerBegin, nullptr);
  EXPECT_NE(d.vkCmdDebugMarkerEnd, nullptr);
  EXPECT_NE(d.vkDebugMarkerSetObjectName, nullptr);
}

TEST_F(GpuDevice, PlaceholderBufferIsMadeOnce) {
  VBuffer& a = device().dummySsbo();
  VBuffer& b = device().dummySsbo();
  EXPECT_EQ(&a, &b);
  EXPECT_NE(a.impl, VkBuffer(VK_NULL_HANDLE));
  EXPECT_EQ(a.page.size >= 4, true);
  EXPECT_NE(a.nonUniqId, I_None);
}

TEST_F(GpuDevice, CommandPoolMovesLeaveTheSourceEmpty) {
  VCommandPool a(device(), 0);
  EXPECT_NE(a.impl, VkCommandPool(VK_NULL_HANDLE));
  VCommandPool b(std::move(a));
  EXPECT_EQ(a.impl, VkCommandPool(VK_NULL_HANDLE));
  EXPECT_EQ(a.device, VkDevice(VK_NULL_HANDLE));
  VCommandPool c;
  c = std::move(b);
  EXPECT_NE(c.impl, VkCommandPool(VK_NULL_HANDLE));
}

struct GpuDeviceWithoutMarkers : GpuTest {
  // A set bit withholds the capability, which is why hasDebugMarker must read false below.
  uint32_t extraMask() const override { return CapabilityMask::DebugMarker; }
};

TEST_F(GpuDeviceWithoutMarkers, MarkerCallsDoNothing) {
  auto& d = device();
  EXPECT_FALSE(d.props.hasDebugMarker);
  VkDebugMarkerObjectNameInfoEXT name{};
  name.sType = VK_STRUCTURE_TYPE_DEBUG_MARKER_OBJECT_NAME_INFO_EXT;
  EXPECT_EQ(d.vkDebugMarkerSetObjectName(d.device.impl, &name), VK_SUCCESS);
  VCommandBuffer cmd(d, VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT);
  cmd.begin();
  VkDebugMarkerMarkerInfoEXT marker{};
  marker.sType       = VK_STRUCTURE_TYPE_DEBUG_MARKER_MARKER_INFO_EXT;
  marker.pMarkerName = "pass";
  d.vkCmdDebugMarkerBegin(cmd.impl, &marker);
  d.vkCmdDebugMarkerEnd(cmd.impl);
  cmd.end();
  // Waiting keeps cmd alive until the device has finished with it.
  d.submit(cmd)->wait();
}

}  // namespace

namespace {

// The fixture is only as good as its watcher: a call the validation layer must refuse shows up.
TEST(GpuValidationWatch, SeesAnInvalidCall) {
  vantor_kit::GpuEnvironment env;
  VkFenceCreateInfo info{};
  info.sType    = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
  info.flags    = 0x40;  // no such flag
  VkFence fence = VK_NULL_HANDLE;
  vkCreateFence(env.device().device.impl, &info, nullptr, &fence);
  // The driver may hand out a fence in spite of the bad flag, and it has to go before the
  // environment shuts down.
  if (fence != VK_NULL_HANDLE) vkDestroyFence(env.device().device.impl, fence, nullptr);
  env.shutdown();
  EXPECT_FALSE(env.validationErrors().empty());
}

}  // namespace
