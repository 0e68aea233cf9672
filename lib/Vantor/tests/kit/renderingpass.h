#pragma once

#include <Vantor/gapi/vulkan/vtexture.h>

#include <vulkan/vulkan.h>

#include <cstdint>

namespace vantor_kit {

// The pair a command buffer describes a pass with (VkRenderingInfo and
// VkPipelineRenderingCreateInfo), built over the render-target views of textures. The records
// point into this object, so it is neither copied nor moved.
class RenderingPass {
 public:
  RenderingPass(uint32_t width, uint32_t height);
  RenderingPass(const RenderingPass&)            = delete;
  RenderingPass& operator=(const RenderingPass&) = delete;

  // A colour attachment over `tex`'s view of `mip`, in COLOR_ATTACHMENT_OPTIMAL.
  RenderingPass& colour(Vantor::Detail::VTexture& tex, VkAttachmentLoadOp load,
                        VkAttachmentStoreOp store = VK_ATTACHMENT_STORE_OP_STORE, uint32_t mip = 0);
  // A colour attachment with a bare view and format, for description tests without a device.
  RenderingPass& colour(VkImageView view, VkFormat format, VkAttachmentLoadOp load, VkAttachmentStoreOp store,
                        VkImageLayout layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  // The depth attachment, in DEPTH_STENCIL_ATTACHMENT_OPTIMAL (or the read-only layout).
  RenderingPass& depth(Vantor::Detail::VTexture& tex, VkAttachmentLoadOp load,
                       VkAttachmentStoreOp store = VK_ATTACHMENT_STORE_OP_STORE, bool readOnly = false);
  RenderingPass& depth(VkImageView view, VkFormat format, VkAttachmentLoadOp load, VkAttachmentStoreOp store,
                       VkImageLayout layout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);

  const VkRenderingInfo* info();
  const VkPipelineRenderingCreateInfo* formats();

 private:
  void link();

  VkRenderingAttachmentInfo colours[8] = {};
  VkFormat colourFormats[8]            = {};
  uint32_t colourCount                 = 0;
  VkRenderingAttachmentInfo depthAtt   = {};
  bool hasDepth                        = false;
  VkRenderingInfo rendering            = {};
  VkPipelineRenderingCreateInfo fmt    = {};
};

}  // namespace vantor_kit
