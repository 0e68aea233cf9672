// The decisions of a swapchain build, kept free of Vulkan calls so they can be checked against any
// surface one cares to describe.
#include "vswapchain.h"

#include <algorithm>

namespace Vantor::Detail {

VkSurfaceFormatKHR VSwapchain::chooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats) {
  const VkSurfaceFormatKHR preferred = {VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
  // A single undefined entry means the surface takes any format.
  if (formats.size() == 1 && formats[0].format == VK_FORMAT_UNDEFINED) return preferred;
  for (const auto& f : formats)
    if (f.format == preferred.format && f.colorSpace == preferred.colorSpace) return f;
  if (!formats.empty()) return formats[0];
  return preferred;
}

VkPresentModeKHR VSwapchain::choosePresentMode(const std::vector<VkPresentModeKHR>& modes) {
  static const VkPresentModeKHR order[] = {VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_MAILBOX_KHR,
                                           VK_PRESENT_MODE_FIFO_RELAXED_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR};
  for (auto m : order)
    if (std::find(modes.begin(), modes.end(), m) != modes.end()) return m;
  // Every surface has to support FIFO, listed or not.
  return VK_PRESENT_MODE_FIFO_KHR;
}

uint32_t VSwapchain::chooseImageCount(const VkSurfaceCapabilitiesKHR& caps) {
  uint32_t n = caps.minImageCount + 1;
  if (caps.maxImageCount > 0 && n > caps.maxImageCount) n = caps.maxImageCount;
  return n;
}

VkExtent2D VSwapchain::chooseExtent(const VkSurfaceCapabilitiesKHR& caps, uint32_t clientW,
                                    uint32_t clientH) {
  // All bits set: the surface takes its size from the swapchain.
  if (caps.currentExtent.width != 0xFFFFFFFF) return caps.currentExtent;
  VkExtent2D e;
  e.width  = std::clamp(clientW, caps.minImageExtent.width,
                        std::max(caps.minImageExtent.width, caps.maxImageExtent.width));
  e.height = std::clamp(clientH, caps.minImageExtent.height,
                        std::max(caps.minImageExtent.height, caps.maxImageExtent.height));
  return e;
}

VkImageUsageFlags VSwapchain::chooseUsage(const VkSurfaceCapabilitiesKHR& caps) {
  return caps.supportedUsageFlags & (VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
}

VSwapchain::Sharing VSwapchain::chooseSharing(uint32_t graphicsFamily, uint32_t presentFamily,
                                              bool sameQueue) {
  Sharing s;
  if (sameQueue) return s;
  s.mode        = VK_SHARING_MODE_CONCURRENT;
  s.familyCount = 2;
  s.families[0] = graphicsFamily;
  s.families[1] = presentFamily;
  return s;
}

}  // namespace Vantor::Detail
