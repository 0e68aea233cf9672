/*
 * Clears swapchain images through an otherwise empty render pass. The constructor builds the pass
 * and one framebuffer per view, in the order of the views, so record can pick one by image index.
 * The swapchain is held by reference and its size is read again in record, so it must still be
 * alive at that call.
 */
#include "swapchainclear.h"

#include <Vantor/gapi/vulkan/vkassert.h>

namespace vantor_kit {

using Vantor::Detail::vkAssert;

SwapchainClear::SwapchainClear(Vantor::Detail::VDevice& device, Vantor::Detail::VSwapchain& sw)
    : dev(device.device.impl), sw(sw) {
  VkAttachmentDescription att{};
  att.format         = sw.format();
  att.samples        = VK_SAMPLE_COUNT_1_BIT;
  att.loadOp         = VK_ATTACHMENT_LOAD_OP_CLEAR;
  att.storeOp        = VK_ATTACHMENT_STORE_OP_STORE;
  att.stencilLoadOp  = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
  att.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
  // The old contents are dropped, which suits an attachment that is cleared in full and works
  // whatever layout the image was in.
  att.initialLayout  = VK_IMAGE_LAYOUT_UNDEFINED;
  att.finalLayout    = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
  VkAttachmentReference ref{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
  VkSubpassDescription sub{};
  sub.pipelineBindPoint    = VK_PIPELINE_BIND_POINT_GRAPHICS;
  sub.colorAttachmentCount = 1;
  sub.pColorAttachments    = &ref;
  VkSubpassDependency dep{};
  dep.srcSubpass    = VK_SUBPASS_EXTERNAL;
  dep.dstSubpass    = 0;
  // Without this dependency the implicit one begins at the top of the pipe, and the layout change
  // could run before the image is acquired.
  dep.srcStageMask  = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
  dep.dstStageMask  = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
  dep.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
  VkRenderPassCreateInfo rp{};
  rp.sType           = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
  rp.attachmentCount = 1;
  rp.pAttachments    = &att;
  rp.subpassCount    = 1;
  rp.pSubpasses      = &sub;
  rp.dependencyCount = 1;
  rp.pDependencies   = &dep;
  vkAssert(vkCreateRenderPass(dev, &rp, nullptr, &pass));
  for (VkImageView v : sw.views) {
    VkFramebufferCreateInfo fb{};
    fb.sType           = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    fb.renderPass      = pass;
    fb.attachmentCount = 1;
    fb.pAttachments    = &v;
    fb.width           = sw.w();
    fb.height          = sw.h();
    fb.layers          = 1;
    VkFramebuffer f    = VK_NULL_HANDLE;
    vkAssert(vkCreateFramebuffer(dev, &fb, nullptr, &f));
    fbo.push_back(f);
  }
}

SwapchainClear::~SwapchainClear() {
  // Vulkan wants submitted work that uses these objects finished before they are destroyed; there
  // is no wait here, so the caller waits first.
  for (auto f : fbo) vkDestroyFramebuffer(dev, f, nullptr);
  vkDestroyRenderPass(dev, pass, nullptr);
}

void SwapchainClear::record(VkCommandBuffer cmd, uint32_t image, float r, float g, float b) const {
  VkClearValue clear{};
  clear.color = {{r, g, b, 1.f}};
  VkRenderPassBeginInfo begin{};
  begin.sType             = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
  begin.renderPass        = pass;
  begin.framebuffer       = fbo[image];
  begin.renderArea.extent = {sw.w(), sw.h()};
  begin.clearValueCount   = 1;
  begin.pClearValues      = &clear;
  // The load operation clears at the start of the pass, so no draw is needed between the two
  // calls.
  vkCmdBeginRenderPass(cmd, &begin, VK_SUBPASS_CONTENTS_INLINE);
  vkCmdEndRenderPass(cmd);
}

}  // namespace vantor_kit
