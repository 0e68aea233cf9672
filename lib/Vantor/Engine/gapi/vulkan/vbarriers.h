#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/utility/export.h>

#include <vulkan/vulkan.h>

namespace Vantor::Detail {

// The translation of the tracker's neutral stages and layouts into Vulkan terms. Plain functions,
// so the tables can be checked without a device.
struct VANTOR_API VSyncMasks {
  VkPipelineStageFlags stage = 0;
  VkAccessFlags access       = 0;

  // `source` decides what an empty stage set means: a source waits on nothing (TOP_OF_PIPE), a
  // destination stays empty. The acceleration-structure bits count only with ray query.
  static VSyncMasks of(SyncStage s, bool source, bool rayQuery);
};

struct VANTOR_API VImageLayouts {
  static bool isDepthFormat(VkFormat f) {
    return f >= VK_FORMAT_D16_UNORM && f <= VK_FORMAT_D32_SFLOAT_S8_UINT;
  }
  static bool isDepthStencilFormat(VkFormat f) {
    return f >= VK_FORMAT_D16_UNORM_S8_UINT && f <= VK_FORMAT_D32_SFLOAT_S8_UINT;
  }
  // The aspect a barrier covers.
  static VkImageAspectFlags barrierAspect(VkFormat f);
  // The aspect copies and views use: depth formats copy their depth only.
  static VkImageAspectFlags copyAspect(VkFormat f) {
    return isDepthFormat(f) ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
  }
  static VkImageLayout of(ResourceLayout l, VkFormat f, bool storage, bool swapchain);
};

}  // namespace Vantor::Detail
