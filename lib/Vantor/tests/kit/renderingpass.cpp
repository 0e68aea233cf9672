/*
 * Collects the attachments of a dynamic-rendering pass and hands them out as two Vulkan records
 * that have to agree. colour() and depth() store an attachment with its format and return the
 * object, so calls chain; the texture overloads look up view and format and go on to the plain
 * ones. info() and formats() run link() first, so attachments can still be added between calls.
 */
#include "renderingpass.h"

#include <stdexcept>

namespace vantor_kit {

namespace {
VkRenderingAttachmentInfo attachment(VkImageView view, VkImageLayout layout, VkAttachmentLoadOp load,
                                     VkAttachmentStoreOp store) {
  // The clear value stays zero, so a load op of CLEAR clears colour to 0, 0, 0, 0 and depth to 0.
  VkRenderingAttachmentInfo a{};
  a.sType       = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
  a.imageView   = view;
  a.imageLayout = layout;
  a.resolveMode = VK_RESOLVE_MODE_NONE;
  a.loadOp      = load;
  a.storeOp     = store;
  return a;
}
}  // namespace

RenderingPass::RenderingPass(uint32_t width, uint32_t height) {
  rendering.sType                    = VK_STRUCTURE_TYPE_RENDERING_INFO;
  rendering.renderArea.extent.width  = width;
  rendering.renderArea.extent.height = height;
  // Vulkan does not accept 0 layers when the view mask is 0, as it is here.
  rendering.layerCount               = 1;
  fmt.sType                          = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO;
}

RenderingPass& RenderingPass::colour(Vantor::Detail::VTexture& tex, VkAttachmentLoadOp load,
                                     VkAttachmentStoreOp store, uint32_t mip) {
  return colour(tex.fboView(mip), tex.format, load, store);
}

RenderingPass& RenderingPass::colour(VkImageView view, VkFormat format, VkAttachmentLoadOp load,
                                     VkAttachmentStoreOp store, VkImageLayout layout) {
  if (colourCount == 8) throw std::out_of_range("a pass has at most 8 colour attachments here");
  // The order of the calls gives the index: the first colour() becomes attachment 0.
  colours[colourCount]       = attachment(view, layout, load, store);
  colourFormats[colourCount] = format;
  ++colourCount;
  return *this;
}

RenderingPass& RenderingPass::depth(Vantor::Detail::VTexture& tex, VkAttachmentLoadOp load,
                                    VkAttachmentStoreOp store, bool readOnly) {
  return depth(tex.fboView(0), tex.format, load, store,
               readOnly ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL
                        : VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
}

RenderingPass& RenderingPass::depth(VkImageView view, VkFormat format, VkAttachmentLoadOp load,
                                    VkAttachmentStoreOp store, VkImageLayout layout) {
  // There is one depth slot, so a later call replaces the earlier one.
  depthAtt                  = attachment(view, layout, load, store);
  fmt.depthAttachmentFormat = format;
  hasDepth                  = true;
  return *this;
}

// Without a depth attachment the pointer is null and the format is still zero,
// VK_FORMAT_UNDEFINED, so both records say there is none.
void RenderingPass::link() {
  rendering.colorAttachmentCount = colourCount;
  rendering.pColorAttachments    = colourCount > 0 ? colours : nullptr;
  rendering.pDepthAttachment     = hasDepth ? &depthAtt : nullptr;
  fmt.colorAttachmentCount       = colourCount;
  fmt.pColorAttachmentFormats    = colourCount > 0 ? colourFormats : nullptr;
}

const VkRenderingInfo* RenderingPass::info() {
  link();
  return &rendering;
}

const VkPipelineRenderingCreateInfo* RenderingPass::formats() {
  link();
  return &fmt;
}

}  // namespace vantor_kit
