#pragma once

#include <Vantor/gapi/vulkan/vdevice.h>
#include <Vantor/gapi/vulkan/vswapchain.h>

#include <vulkan/vulkan.h>

#include <vector>

namespace vantor_kit {

// Clears the images of one swapchain with plain Vulkan: a render pass whose one attachment is cleared
// and left ready for presentation, and a framebuffer per image view. The swapchain's images are
// colour attachments and transfer sources only, so a transfer clear is not allowed on them. Made
// again after every reset of the swapchain (the views change).
class SwapchainClear {
 public:
  SwapchainClear(Vantor::Detail::VDevice& dev, Vantor::Detail::VSwapchain& sw);
  ~SwapchainClear();
  SwapchainClear(const SwapchainClear&)            = delete;
  SwapchainClear& operator=(const SwapchainClear&) = delete;

  // Records the clear of image `image` into `cmd`. The layout change waits at the colour-attachment
  // output stage, where a submission waits for the image's acquisition.
  void record(VkCommandBuffer cmd, uint32_t image, float r, float g, float b) const;

 private:
  VkDevice dev;
  Vantor::Detail::VSwapchain& sw;
  VkRenderPass pass = VK_NULL_HANDLE;
  std::vector<VkFramebuffer> fbo;
};

}  // namespace vantor_kit
