/*
 * Tests the way from a Vulkan instance to a usable device: listing devices, opening one by name,
 * reading its capabilities, and making and submitting a command buffer. Expected properties are
 * worked out from the current capability mask and the extensions the driver lists, so the same
 * checks hold for runs under different masks. The last case builds instances directly, with and
 * without validation and with the extended queries masked.
 */
#include "gputest.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/gapi/vulkan/vcapabilitymask.h>
#include <Vantor/gapi/vulkan/vcommandbuffer.h>
#include <Vantor/gapi/vulkan/vulkanapi_impl.h>

#include <cstring>
#include <memory>
#include <string>

using namespace Vantor;
using namespace Vantor::Detail;

namespace {

// A set bit means that the capability is withheld. Expectations ask this first because a run may
// already have a mask in force.
bool masked(uint32_t bit) {
  return (CapabilityMask::current() & bit) != 0;
}

using GpuInstance = GpuTest;

TEST_F(GpuInstance, ListsLavapipeWithTheRecordLaterCodeReliesOn) {
  const auto list = api().devices();
  ASSERT_FALSE(list.empty());
  bool found = false;
  for (auto& p : list)
    if (std::string(p.name).find("llvmpipe") != std::string::npos) {
      found = true;
      EXPECT_EQ(p.type, DeviceType::Cpu);
    }
  EXPECT_TRUE(found);

  const auto& p = device().props;
  // The exact expectations below hold for lavapipe only; the listing above has been checked by
  // then.
  if (std::string(p.name).find("llvmpipe") == std::string::npos)
    GTEST_SKIP() << "not on lavapipe: " << p.name;
  // Both flags below hang on the extended queries: with Props2 masked they must be false even when
  // their own bits are clear.
  const bool props2 = !masked(CapabilityMask::Props2);
  EXPECT_EQ(p.hasDynRendering, props2 && !masked(CapabilityMask::DynRendering));
  EXPECT_EQ(p.hasSync2, props2 && !masked(CapabilityMask::Sync2));
  // Mesa 22's lavapipe has none of the optional paths, Mesa 25's has them all: each follows what the
  // driver lists (and lavapipe grants every feature of what it lists).
  const auto extensions = VDevice::extensionsList(device().physicalDevice);
  auto listed           = [&](const char* name) {
    // A listed extension counts only if Props2 is not masked, so a match returns props2 and not
    // simply true.
    for (auto& e : extensions)
      if (std::strcmp(e.extensionName, name) == 0) return props2;
    return false;
  };
  EXPECT_EQ(p.raytracing.rayQuery, listed("VK_KHR_ray_query") && listed("VK_KHR_acceleration_structure") &&
                                       listed("VK_KHR_deferred_host_operations"));
  EXPECT_EQ(p.meshlets.meshShader, listed("VK_EXT_mesh_shader"));
  EXPECT_EQ(p.meshlets.taskShader, p.meshlets.meshShader);
  EXPECT_EQ(p.descriptors.nonUniformIndexing, listed("VK_EXT_descriptor_indexing"));
  EXPECT_GE(p.nonCoherentAtomSize, 1u);
  EXPECT_GE(p.bufferImageGranularity, 1u);
  EXPECT_TRUE(p.hasSamplerFormat(TextureFormat::RGBA8));
  EXPECT_TRUE(p.hasAttachFormat(TextureFormat::RGBA8));
  EXPECT_TRUE(p.hasDepthFormat(TextureFormat::Depth16) || p.hasDepthFormat(TextureFormat::Depth32F));
}

TEST_F(GpuInstance, OpensDevicesByTheirExactName) {
  const auto list = api().devices();
  ASSERT_FALSE(list.empty());
  std::unique_ptr<AbstractGraphicsApi::Device> byName(api().createDevice(list[0].name));
  ASSERT_NE(byName, nullptr);
  EXPECT_STREQ(static_cast<VDevice&>(*byName).props.name, list[0].name);
  byName.reset();

  // The wrong names include two near misses, one with a trailing space and one without its last
  // character. They would open a device if names were trimmed or compared by prefix.
  const std::string exact = list[0].name;
  for (const std::string& wrong :
       {exact + " ", exact.substr(0, exact.size() - 1), std::string("no such GPU")}) {
    try {
      std::unique_ptr<AbstractGraphicsApi::Device> d(api().createDevice(wrong));
      ADD_FAILURE() << "opened '" << wrong << "'";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), std::error_code(GraphicsErrc::NoDevice)) << wrong;
    }
  }
}

TEST_F(GpuInstance, CapsCommandBuffersAndFences) {
  AbstractGraphicsApi::Props caps;
  api().getCaps(&device(), caps);
  EXPECT_STREQ(caps.name, device().props.name);
  EXPECT_EQ(caps.smpFormat, device().props.smpFormat);
  EXPECT_EQ(caps.tex2d.maxSize, device().props.tex2d.maxSize);

  std::unique_ptr<AbstractGraphicsApi::CommandBuffer> cmd(api().createCommandBuffer(&device()));
  auto* vcmd = dynamic_cast<VCommandBuffer*>(cmd.get());
  ASSERT_NE(vcmd, nullptr);
  EXPECT_FALSE(cmd->isRecording());
  cmd->begin();
  EXPECT_TRUE(cmd->isRecording());
  cmd->end();
  EXPECT_FALSE(cmd->isRecording());
  auto fence = api().submit(&device(), cmd.get());
  ASSERT_NE(dynamic_cast<VFence*>(fence.get()), nullptr);
  // A command buffer may be reset only once the device has finished with it, so the wait comes
  // first.
  fence->wait();
  // Resetting one command buffer alone is valid only in a pool made with the reset flag.
  vkResetCommandBuffer(vcmd->chunks[0].impl, 0);
}

TEST(GpuInstanceSetup, LayersApplicationRecordAndExtendedQueries) {
  // The argument turns validation on: false must give neither layers nor a callback, true gives
  // exactly one layer and a callback.
  VulkanApi::Impl plain(false);
  EXPECT_TRUE(plain.layers.empty());
  EXPECT_EQ(plain.callback, VkDebugReportCallbackEXT(VK_NULL_HANDLE));
  EXPECT_EQ(plain.apiVersion, uint32_t(VK_API_VERSION_1_3));
  EXPECT_EQ(plain.hasDeviceFeatures2, !masked(CapabilityMask::Props2));

  VulkanApi::Impl checked(true);
  ASSERT_EQ(checked.layers.size(), 1u);
  EXPECT_STREQ(checked.layers[0], "VK_LAYER_KHRONOS_validation");
  EXPECT_NE(checked.callback, VkDebugReportCallbackEXT(VK_NULL_HANDLE));

  // The bit is added to the current mask so that other masked capabilities stay masked. It has to
  // be set before the instance is built, since the flag is checked right after construction.
  CapabilityMask::set(CapabilityMask::current() | CapabilityMask::Props2);
  {
    VulkanApi::Impl noProps2(false);
    EXPECT_FALSE(noProps2.hasDeviceFeatures2);
  }
  // The mask outlives this test, so a Props2 bit left behind would reach instances made later.
  CapabilityMask::clear();
}

}  // namespace
