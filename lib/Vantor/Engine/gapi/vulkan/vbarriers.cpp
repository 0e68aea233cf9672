/*
 * Translates neutral sync stages and resource layouts into the stage masks, access masks, aspects
 * and image layouts of a Vulkan barrier. The results depend only on the arguments: no state is
 * kept and no Vulkan function is called.
 */
#include "vbarriers.h"

namespace Vantor::Detail {

// Walks the table below and merges the entries whose bit is set in `s`, so ComputeRead with
// ComputeWrite gives one compute stage with uniform read, shader read and shader write access.
VSyncMasks VSyncMasks::of(SyncStage s, bool source, bool rayQuery) {
  VSyncMasks m;
  auto add = [&](SyncStage bit, VkPipelineStageFlags st, VkAccessFlags ac) {
    if ((uint32_t(s) & uint32_t(bit)) == 0) return;
    m.stage |= st;
    m.access |= ac;
  };
  add(SyncStage::TransferSrc, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_READ_BIT);
  add(SyncStage::TransferDst, VK_PIPELINE_STAGE_TRANSFER_BIT,
      VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT);
  add(SyncStage::TransferHost, VK_PIPELINE_STAGE_HOST_BIT, VK_ACCESS_HOST_READ_BIT);
  add(SyncStage::Indirect, VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT, VK_ACCESS_INDIRECT_COMMAND_READ_BIT);
  add(SyncStage::GraphicsRead, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT,
      VK_ACCESS_INDEX_READ_BIT | VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT | VK_ACCESS_UNIFORM_READ_BIT |
          VK_ACCESS_SHADER_READ_BIT);
  add(SyncStage::GraphicsWrite, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT, VK_ACCESS_SHADER_WRITE_BIT);
  add(SyncStage::GraphicsDraw, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
      VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
  // Depth can be tested and written before or after the fragment shader, so both stages are
  // needed.
  add(SyncStage::GraphicsDepth,
      VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT,
      VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT);
  add(SyncStage::ComputeRead, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
      VK_ACCESS_UNIFORM_READ_BIT | VK_ACCESS_SHADER_READ_BIT);
  add(SyncStage::ComputeWrite, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_ACCESS_SHADER_WRITE_BIT);
  // These stage and access bits are valid only with the acceleration structure extension. Without
  // ray query they are dropped, and RtAsRead alone then counts as an empty set.
  if (rayQuery) {
    add(SyncStage::RtAsRead,
        VK_PIPELINE_STAGE_ACCELERATION_STRUCTURE_BUILD_BIT_KHR | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT |
            VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT,
        VK_ACCESS_ACCELERATION_STRUCTURE_READ_BIT_KHR);
    add(SyncStage::RtAsWrite, VK_PIPELINE_STAGE_ACCELERATION_STRUCTURE_BUILD_BIT_KHR,
        VK_ACCESS_ACCELERATION_STRUCTURE_WRITE_BIT_KHR);
  }
  // A destination may come back with an empty stage mask, which the caller has to handle.
  if (m.stage == 0 && source) {
    m.stage  = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;
    m.access = 0;
  }
  return m;
}

VkImageAspectFlags VImageLayouts::barrierAspect(VkFormat f) {
  // Tested first because the range of isDepthFormat also holds the combined formats; the other
  // order would lose the stencil aspect.
  if (isDepthStencilFormat(f)) return VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
  if (isDepthFormat(f)) return VK_IMAGE_ASPECT_DEPTH_BIT;
  return VK_IMAGE_ASPECT_COLOR_BIT;
}

VkImageLayout VImageLayouts::of(ResourceLayout l, VkFormat f, bool storage, bool swapchain) {
  switch (l) {
    case ResourceLayout::None:
      return VK_IMAGE_LAYOUT_UNDEFINED;
    case ResourceLayout::Default:
      // The order sets the priority: a swapchain image is always left ready to present, and a
      // depth format is read-only even when `storage` is set.
      if (swapchain) return VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
      if (isDepthFormat(f)) return VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
      if (storage) return VK_IMAGE_LAYOUT_GENERAL;
      return VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    case ResourceLayout::TransferSrc:
      return VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    case ResourceLayout::TransferDst:
      return VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    case ResourceLayout::ColorAttach:
      return VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    case ResourceLayout::DepthAttach:
      return VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
    case ResourceLayout::DepthReadOnly:
      return VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
  }
  // Any value not named above gets GENERAL, the layout that permits every kind of access.
  return VK_IMAGE_LAYOUT_GENERAL;
}

}  // namespace Vantor::Detail
