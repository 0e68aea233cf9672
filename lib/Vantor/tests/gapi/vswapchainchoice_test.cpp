/*
 * Checks the choices made for a swapchain: surface format, present mode, image count, extent,
 * image usage and queue sharing. Each test passes hand-filled Vulkan values to static VSwapchain
 * functions and compares the answer, so no window or device is created here. The larger tests walk
 * a table of cases, and the text streamed after an expectation names the row that failed. The
 * tests share no state and can run in any order.
 */
#include <Vantor/gapi/vulkan/vswapchain.h>

#include <gtest/gtest.h>

#include <vector>

using namespace Vantor::Detail;

namespace {

// Everything but the two counts stays zero, so this suits only a function that reads nothing else
// from the capabilities.
VkSurfaceCapabilitiesKHR caps(uint32_t minCount, uint32_t maxCount) {
  VkSurfaceCapabilitiesKHR c{};
  c.minImageCount = minCount;
  c.maxImageCount = maxCount;
  return c;
}

TEST(VSwapchainChoice, SurfaceFormat) {
  const VkColorSpaceKHR srgb = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
  const VkColorSpaceKHR ext  = VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT;
  struct Case {
    const char* what;
    std::vector<VkSurfaceFormatKHR> offered;
    VkSurfaceFormatKHR chosen;
  };
  // Format and colour space count as one pair. In the last row the preferred format is offered,
  // but only with the extended colour space, so the first entry wins.
  const Case cases[] = {
      {"a single undefined entry takes any format",
       {{VK_FORMAT_UNDEFINED, srgb}},
       {VK_FORMAT_B8G8R8A8_UNORM, srgb}},
      {"the preferred pair wherever it is listed",
       {{VK_FORMAT_R8G8B8A8_SRGB, srgb}, {VK_FORMAT_B8G8R8A8_UNORM, srgb}},
       {VK_FORMAT_B8G8R8A8_UNORM, srgb}},
      {"otherwise the first pair", {{VK_FORMAT_R8G8B8A8_SRGB, srgb}}, {VK_FORMAT_R8G8B8A8_SRGB, srgb}},
      {"the preferred format in another colour space is not the preferred pair",
       {{VK_FORMAT_A2B10G10R10_UNORM_PACK32, srgb}, {VK_FORMAT_B8G8R8A8_UNORM, ext}},
       {VK_FORMAT_A2B10G10R10_UNORM_PACK32, srgb}},
  };
  for (const auto& c : cases) {
    const VkSurfaceFormatKHR f = VSwapchain::chooseSurfaceFormat(c.offered);
    EXPECT_EQ(f.format, c.chosen.format) << c.what;
    EXPECT_EQ(f.colorSpace, c.chosen.colorSpace) << c.what;
  }
}

TEST(VSwapchainChoice, PresentModeByPreference) {
  struct Case {
    std::vector<VkPresentModeKHR> offered;
    VkPresentModeKHR chosen;
  };
  // The rows fix the order FIFO, MAILBOX, FIFO_RELAXED, IMMEDIATE, whatever the order of the
  // offered list. When none of these is offered, or the list is empty, the answer is still FIFO.
  const Case cases[] = {
      {{VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_FIFO_KHR},
       VK_PRESENT_MODE_FIFO_KHR},
      {{VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_FIFO_RELAXED_KHR, VK_PRESENT_MODE_MAILBOX_KHR},
       VK_PRESENT_MODE_MAILBOX_KHR},
      {{VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_FIFO_RELAXED_KHR}, VK_PRESENT_MODE_FIFO_RELAXED_KHR},
      {{VK_PRESENT_MODE_IMMEDIATE_KHR}, VK_PRESENT_MODE_IMMEDIATE_KHR},
      {{VK_PRESENT_MODE_SHARED_DEMAND_REFRESH_KHR}, VK_PRESENT_MODE_FIFO_KHR},
      {{}, VK_PRESENT_MODE_FIFO_KHR},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(VSwapchain::choosePresentMode(cases[i].offered), cases[i].chosen) << "case " << i;
}

TEST(VSwapchainChoice, OneImageMoreThanTheMinimumWithinANonZeroMaximum) {
  struct Case {
    uint32_t minCount, maxCount, chosen;
  };
  // In Vulkan a maximum of 0 means no limit, so {2, 0} gives 3 and is not cut to 0. With {3, 3}
  // the wanted 4 is cut back to 3.
  const Case cases[] = {{2, 0, 3}, {3, 3, 3}, {1, 8, 2}, {4, 5, 5}};
  for (const auto& c : cases)
    EXPECT_EQ(VSwapchain::chooseImageCount(caps(c.minCount, c.maxCount)), c.chosen)
        << c.minCount << ".." << c.maxCount;
}

TEST(VSwapchainChoice, ExtentFromTheSurfaceUnlessItLeavesTheSizeOpen) {
  struct Case {
    VkExtent2D current, minE, maxE;
    uint32_t clientW, clientH;
    VkExtent2D chosen;
  };
  const uint32_t open = 0xFFFFFFFF;
  // An open width hands both axes to the client size, clamped per axis: 5000 x 10 becomes 4096 x
  // 16. In the last row only the width is open, yet the height also comes from the client, 100 cut
  // to 64.
  const Case cases[]  = {
       {{640, 480}, {1, 1}, {4096, 4096}, 100, 100, {640, 480}},
       {{open, open}, {1, 1}, {4096, 4096}, 800, 600, {800, 600}},
       {{open, open}, {16, 16}, {4096, 4096}, 5000, 10, {4096, 16}},
       {{open, 0}, {32, 8}, {64, 64}, 1, 100, {32, 64}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    VkSurfaceCapabilitiesKHR c{};
    c.currentExtent    = cases[i].current;
    c.minImageExtent   = cases[i].minE;
    c.maxImageExtent   = cases[i].maxE;
    const VkExtent2D e = VSwapchain::chooseExtent(c, cases[i].clientW, cases[i].clientH);
    EXPECT_EQ(e.width, cases[i].chosen.width) << "case " << i;
    EXPECT_EQ(e.height, cases[i].chosen.height) << "case " << i;
  }
}

TEST(VSwapchainChoice, UsageIsAtMostTransferSourceAndColourAttachment) {
  VkSurfaceCapabilitiesKHR c{};
  c.supportedUsageFlags = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                          VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT |
                          VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  EXPECT_EQ(VSwapchain::chooseUsage(c),
            VkImageUsageFlags(VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT));
  // A usage the surface does not support is left out, so transfer source disappears here.
  c.supportedUsageFlags = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
  EXPECT_EQ(VSwapchain::chooseUsage(c), VkImageUsageFlags(VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT));
}

TEST(VSwapchainChoice, ConcurrentSharingOnlyBetweenTwoQueues) {
  const auto same = VSwapchain::chooseSharing(0, 0, true);
  EXPECT_EQ(same.mode, VK_SHARING_MODE_EXCLUSIVE);
  EXPECT_EQ(same.familyCount, 0u);
  const auto two = VSwapchain::chooseSharing(0, 2, false);
  EXPECT_EQ(two.mode, VK_SHARING_MODE_CONCURRENT);
  // Stops the test on a wrong count, before the family entries are read.
  ASSERT_EQ(two.familyCount, 2u);
  EXPECT_EQ(two.families[0], 0u);
  EXPECT_EQ(two.families[1], 2u);
}

}  // namespace
