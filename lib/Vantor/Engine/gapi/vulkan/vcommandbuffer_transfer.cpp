/*
 * Records transfer commands: buffer and texture copies, fills, blits and mip generation. Apart
 * from the blit, which relies on its caller for barriers and layouts, the copies and fills
 * register their hazards with the resource tracker, flush it, then record. Sampled textures move
 * to a transfer layout and are queued back to Default afterwards, while storage images are copied
 * and cleared in the general layout.
 */
#include "vbarriers.h"
#include "vbuffer.h"
#include "vcommandbuffer.h"
#include "vdevice.h"
#include "vtexture.h"

#include <algorithm>
#include <stdexcept>

namespace Vantor::Detail {

namespace {
constexpr size_t kMaxInlineUpdate = 65536;

VkBufferImageCopy region(const VTexture& t, size_t offset, size_t width, size_t height, size_t mip) {
  VkBufferImageCopy r{};
  r.bufferOffset                    = offset;
  // Zero row length and image height tell Vulkan that the buffer rows are tightly packed to the
  // image extent.
  r.bufferRowLength                 = 0;
  r.bufferImageHeight               = 0;
  r.imageSubresource.aspectMask     = VImageLayouts::copyAspect(t.format);
  r.imageSubresource.mipLevel       = uint32_t(mip);
  r.imageSubresource.baseArrayLayer = 0;
  r.imageSubresource.layerCount     = 1;
  r.imageOffset                     = {0, 0, 0};
  r.imageExtent                     = {uint32_t(width), uint32_t(height), 1};
  return r;
}

// Looks at optimal tiling features only, so the answer does not hold for linearly tiled images.
bool canFilterLinear(VDevice& dev, VkFormat f) {
  VkFormatProperties fp{};
  vkGetPhysicalDeviceFormatProperties(dev.physicalDevice, f, &fp);
  return (fp.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT) != 0;
}
}  // namespace

void VCommandBuffer::copy(AbstractGraphicsApi::Buffer& dstB, size_t offDst,
                          const AbstractGraphicsApi::Buffer& srcB, size_t offSrc, size_t size) {
  auto& dst = static_cast<VBuffer&>(dstB);
  auto& src = static_cast<const VBuffer&>(srcB);
  resState.onTranferUsage(src.nonUniqId, dst.nonUniqId, dst.isHostVisible());
  resState.flush(*this);
  // VkBufferCopy lists the source offset first, the reverse of this method's parameter order.
  VkBufferCopy r{offSrc, offDst, size};
  vkCmdCopyBuffer(impl, src.impl, dst.impl, 1, &r);
  if (log != nullptr) log->add(VCommandLog::CopyBuffer, {offSrc, offDst, size});
}

void VCommandBuffer::copy(AbstractGraphicsApi::Buffer& dstB, size_t offDst, const void* src, size_t size) {
  auto& dst = static_cast<VBuffer&>(dstB);
  resState.onTranferUsage(I_None, dst.nonUniqId, dst.isHostVisible());
  resState.flush(*this);
  auto* bytes = static_cast<const uint8_t*>(src);
  // Vulkan takes at most 64 KiB of inline data per command.
  for (size_t done = 0; done < size;) {
    // For example, 150000 bytes become pieces of 65536, 65536 and 18928. Full pieces are multiples
    // of four, so a start offset aligned to four, as Vulkan requires, stays aligned for each
    // piece. A size of 0 records no update.
    const size_t piece = std::min(kMaxInlineUpdate, size - done);
    vkCmdUpdateBuffer(impl, dst.impl, offDst + done, piece, bytes + done);
    if (log != nullptr) log->add(VCommandLog::UpdateBuffer, {offDst + done, piece});
    done += piece;
  }
}

void VCommandBuffer::fill(AbstractGraphicsApi::Buffer& dstB, size_t off, uint32_t value, size_t size) {
  auto& dst = static_cast<VBuffer&>(dstB);
  resState.onTranferUsage(I_None, dst.nonUniqId, dst.isHostVisible());
  resState.flush(*this);
  // Vulkan repeats value as a 32-bit word, so off must be a multiple of four, and so must size
  // unless it is VK_WHOLE_SIZE.
  vkCmdFillBuffer(impl, dst.impl, off, size, value);
  if (log != nullptr) log->add(VCommandLog::FillBuffer, {off, size, value});
}

void VCommandBuffer::copy(AbstractGraphicsApi::Texture& dstT, size_t width, size_t height, size_t mip,
                          const AbstractGraphicsApi::Buffer& srcB, size_t offset) {
  auto& t   = static_cast<VTexture&>(dstT);
  auto& src = static_cast<const VBuffer&>(srcB);
  // The final true goes with a level about to be written; transitions that must keep the texels
  // pass false.
  resState.setLayout(t, t.isStorageImage ? ResourceLayout::Default : ResourceLayout::TransferDst,
                     uint32_t(mip), true);
  resState.onTranferUsage(src.nonUniqId, t.nonUniqId, false);
  resState.flush(*this);
  const VkImageLayout layout =
      t.isStorageImage ? VK_IMAGE_LAYOUT_GENERAL : VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
  const VkBufferImageCopy r = region(t, offset, width, height, mip);
  vkCmdCopyBufferToImage(impl, src.impl, t.impl, layout, 1, &r);
  if (log != nullptr)
    log->add(VCommandLog::CopyBufferToImage, {offset, mip, uint64_t(layout), width, height});
  // Only queued here: the transition is recorded by a later flush, after the copy above.
  if (!t.isStorageImage) resState.setLayout(t, ResourceLayout::Default, uint32_t(mip), false);
}

void VCommandBuffer::copy(AbstractGraphicsApi::Buffer& dstB, size_t offset,
                          AbstractGraphicsApi::Texture& srcT, uint32_t width, uint32_t height, uint32_t mip) {
  auto& dst = static_cast<VBuffer&>(dstB);
  auto& t   = static_cast<VTexture&>(srcT);
  // The texels are about to be read, so this transition has to preserve them. A storage image
  // skips it and is read in the general layout.
  if (!t.isStorageImage) resState.setLayout(t, ResourceLayout::TransferSrc, mip, false);
  resState.onTranferUsage(t.nonUniqId, dst.nonUniqId, dst.isHostVisible());
  resState.flush(*this);
  const VkImageLayout layout =
      t.isStorageImage ? VK_IMAGE_LAYOUT_GENERAL : VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
  const VkBufferImageCopy r = region(t, offset, width, height, mip);
  vkCmdCopyImageToBuffer(impl, t.impl, layout, dst.impl, 1, &r);
  if (log != nullptr)
    log->add(VCommandLog::CopyImageToBuffer, {offset, mip, uint64_t(layout), width, height});
  if (!t.isStorageImage) resState.setLayout(t, ResourceLayout::Default, mip, false);
}

void VCommandBuffer::fill(AbstractGraphicsApi::Texture& dstT, uint32_t value) {
  auto& t = static_cast<VTexture&>(dstT);
  resState.setLayout(t, t.isStorageImage ? ResourceLayout::Default : ResourceLayout::TransferDst,
                     AbstractGraphicsApi::AllMips, true);
  resState.onTranferUsage(I_None, t.nonUniqId, false);
  resState.flush(*this);
  const VkImageLayout layout =
      t.isStorageImage ? VK_IMAGE_LAYOUT_GENERAL : VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
  VkClearColorValue colour{};
  // The same 32 bits go into all four channels without conversion. A format cleared through the
  // float view of this union reads 0x3F800000 as 1.0, not as an integer.
  for (auto& lane : colour.uint32) lane = value;
  VkImageSubresourceRange range{};
  range.aspectMask     = VK_IMAGE_ASPECT_COLOR_BIT;
  range.baseMipLevel   = 0;
  range.levelCount     = VK_REMAINING_MIP_LEVELS;
  range.baseArrayLayer = 0;
  range.layerCount     = VK_REMAINING_ARRAY_LAYERS;
  vkCmdClearColorImage(impl, t.impl, layout, &colour, 1, &range);
  if (log != nullptr) log->add(VCommandLog::ClearColorImage, {uint64_t(layout), value});
  if (!t.isStorageImage) resState.setLayout(t, ResourceLayout::Default, AbstractGraphicsApi::AllMips, false);
}

void VCommandBuffer::blit(AbstractGraphicsApi::Texture& srcT, uint32_t srcW, uint32_t srcH, uint32_t srcMip,
                          AbstractGraphicsApi::Texture& dstT, uint32_t dstW, uint32_t dstH, uint32_t dstMip) {
  auto& src             = static_cast<VTexture&>(srcT);
  auto& dst             = static_cast<VTexture&>(dstT);
  // Linear filtering is a feature of the format being read, so only the source is queried; other
  // formats fall back to nearest.
  const VkFilter filter = canFilterLinear(device, src.format) ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
  VkImageBlit b{};
  b.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, srcMip, 0, 1};
  b.srcOffsets[0]  = {0, 0, 0};
  b.srcOffsets[1]  = {int32_t(srcW), int32_t(srcH), 1};
  b.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, dstMip, 0, 1};
  b.dstOffsets[0]  = {0, 0, 0};
  b.dstOffsets[1]  = {int32_t(dstW), int32_t(dstH), 1};
  // The layouts are fixed, for storage images too, and nothing is flushed here. The caller must
  // already have srcMip in the transfer source layout and dstMip in the transfer destination
  // layout, as generateMipmap does.
  vkCmdBlitImage(impl, src.impl, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, dst.impl,
                 VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &b, filter);
  if (log != nullptr)
    log->add(VCommandLog::BlitImage, {srcW, srcH, srcMip, dstW, dstH, dstMip, uint64_t(filter)});
}

void VCommandBuffer::generateMipmap(AbstractGraphicsApi::Texture& img, uint32_t texWidth, uint32_t texHeight,
                                    uint32_t mipLevels) {
  // With 0 or 1 levels there is nothing to derive, and the format check below is not reached, so
  // such a call never throws for an unfilterable format.
  if (mipLevels <= 1) return;
  auto& t = static_cast<VTexture&>(img);
  if (!canFilterLinear(device, t.format))
    throw std::runtime_error("texture image format does not support linear blitting!");
  uint32_t w = texWidth, h = texHeight;
  for (uint32_t i = 1; i < mipLevels; ++i) {
    // Halves each side but stops at 1, since a blit needs a non-empty extent: 5x2 gives 2x1, then
    // 1x1.
    const uint32_t nw = w > 1 ? w / 2 : 1;
    const uint32_t nh = h > 1 ? h / 2 : 1;
    resState.onTranferUsage(t.nonUniqId, t.nonUniqId, false);
    resState.setLayout(t, ResourceLayout::TransferDst, i, true);
    // Level i-1 was the destination of the previous pass, so its content must survive the switch
    // to source. This and the flush have to come before the blit that reads it.
    resState.setLayout(t, ResourceLayout::TransferSrc, i - 1, false);
    resState.flush(*this);
    blit(t, w, h, i - 1, t, nw, nh, i);
    w = nw;
    h = nh;
  }
  // The last transition waits for the next flush, so it can merge with whatever comes next.
  resState.setLayout(t, ResourceLayout::Default, AbstractGraphicsApi::AllMips, false);
}

void VCommandBuffer::bless(AbstractGraphicsApi::Texture& img, ResourceLayout layout) {
  AbstractGraphicsApi::BarrierDesc d;
  d.texture = &img;
  d.mip     = AbstractGraphicsApi::AllMips;
  // No previous layout together with discard means that old texels are not kept.
  d.prev    = ResourceLayout::None;
  d.next    = layout;
  d.discard = true;
  // This barrier is issued directly instead of through the tracker's setLayout, so forceLayout
  // must follow to make the tracked layout match; otherwise later transitions would start from a
  // stale one.
  barrier(AbstractGraphicsApi::SyncDesc{SyncStage::None, SyncStage::TransferDst}, &d, 1);
  resState.forceLayout(img, layout);
}

}  // namespace Vantor::Detail
