#include "vcommandbuffer.h"

#include "vbarriers.h"
#include "vbuffer.h"
#include "vdevice.h"
#include "vtexture.h"

#include <Vantor/exceptions/errors.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace Vantor::Detail {

namespace {
// The recording operations whose Vulkan side is not written yet refuse plainly.
[[noreturn]] void notYet() {
  throw std::system_error(GraphicsErrc::UnsupportedExtension);
}

}  // namespace

VCommandBuffer::VCommandBuffer(VDevice& dev, VkCommandPoolCreateFlags flags)
    : device(dev), pool(dev, flags) {}

VCommandBuffer::~VCommandBuffer() {
  VkDevice dev = device.device.impl;
  if (impl != VK_NULL_HANDLE) vkFreeCommandBuffers(dev, pool.impl, 1, &impl);
  const size_t n = chunks.size();
  if (n > 0) {
    std::array<VkCommandBuffer, MaxCmdChunks> local;
    std::unique_ptr<VkCommandBuffer[]> heap;
    VkCommandBuffer* buf = local.data();
    if (n > MaxCmdChunks) {
      heap = std::make_unique<VkCommandBuffer[]>(n);
      buf  = heap.get();
    }
    size_t i = 0;
    chunks.forEach([&](Chunk& c) { buf[i++] = c.impl; });
    vkFreeCommandBuffers(dev, pool.impl, uint32_t(n), buf);
  }
}

VkCommandBuffer VCommandBuffer::allocBuffer() {
  VkCommandBufferAllocateInfo info{};
  info.sType              = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
  info.commandPool        = pool.impl;
  info.level              = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  info.commandBufferCount = 1;
  VkCommandBuffer buf     = VK_NULL_HANDLE;
  vkAssert(vkAllocateCommandBuffers(device.device.impl, &info, &buf));
  VkCommandBufferBeginInfo begin{};
  begin.sType      = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
  const VkResult r = vkBeginCommandBuffer(buf, &begin);
  if (r != VK_SUCCESS) {
    vkFreeCommandBuffers(device.device.impl, pool.impl, 1, &buf);
    vkThrow(r);
  }
  return buf;
}

void VCommandBuffer::pushChunk() {
  if (impl == VK_NULL_HANDLE) return;
  chunks.push(Chunk{impl});
  impl = VK_NULL_HANDLE;
}

void VCommandBuffer::newChunk() {
  pushChunk();
  impl = allocBuffer();
}

void VCommandBuffer::begin(SyncHint hint) {
  state = Idle;
  if (!chunks.empty()) reset();
  if (hint == SyncHint::NoPendingReads) resState.clearReaders();
  if (impl == VK_NULL_HANDLE) {
    newChunk();
  } else {
    VkCommandBufferBeginInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    vkAssert(vkBeginCommandBuffer(impl, &info));
  }
}

void VCommandBuffer::end() {
  resState.finalize(*this);
  state = NoRecording;
  pushChunk();
  chunks.forEach([](Chunk& c) { vkAssert(vkEndCommandBuffer(c.impl)); });
}

void VCommandBuffer::reset() {
  vkAssert(vkResetCommandPool(device.device.impl, pool.impl, 0));
  if (!chunks.empty()) {
    // The first command buffer is kept for the next recording; the others go back to the pool.
    VkCommandBuffer keep = chunks[0].impl;
    size_t i             = 0;
    chunks.forEach([&](Chunk& c) {
      if (i++ > 0) vkFreeCommandBuffers(device.device.impl, pool.impl, 1, &c.impl);
    });
    chunks.clear();
    if (impl != VK_NULL_HANDLE && impl != keep) vkFreeCommandBuffers(device.device.impl, pool.impl, 1, &impl);
    impl = keep;
    vkResetCommandBuffer(impl, VK_COMMAND_BUFFER_RESET_RELEASE_RESOURCES_BIT);
  }
  swapchainSync.clear();
}

void VCommandBuffer::barrier(const AbstractGraphicsApi::SyncDesc& s,
                             const AbstractGraphicsApi::BarrierDesc* desc, size_t cnt) {
  // The image barriers live in a fixed array; the tracker never passes more.
  if (cnt > MaxBarriers) throw std::out_of_range("too many barrier descriptions in one call");
  const bool rayQuery  = device.props.raytracing.rayQuery;
  const VSyncMasks src = VSyncMasks::of(s.prev, true, rayQuery);
  const VSyncMasks dst = VSyncMasks::of(s.next, false, rayQuery);

  VkImageMemoryBarrier img[MaxBarriers];
  uint32_t n = 0;
  for (size_t i = 0; i < cnt; ++i) {
    const auto& d = desc[i];
    VkImage image = VK_NULL_HANDLE;
    VkFormat fmt  = VK_FORMAT_UNDEFINED;
    bool storage  = false;
    const bool sw = d.texture == nullptr && d.swapchain != nullptr;
    if (d.texture != nullptr) {
      auto& t = static_cast<VTexture&>(*d.texture);
      image   = t.impl;
      fmt     = t.format;
      storage = t.isStorageImage;
    } else if (sw) {
      auto& swc = static_cast<VSwapchain&>(*d.swapchain);
      if (d.swId >= swc.images.size()) continue;
      image = swc.images[d.swId];
      fmt   = swc.imageFormat;
    } else {
      continue;
    }
    VkImageMemoryBarrier b{};
    b.sType         = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    b.srcAccessMask = src.access;
    b.dstAccessMask = dst.access;
    b.oldLayout     = d.discard ? VK_IMAGE_LAYOUT_UNDEFINED : VImageLayouts::of(d.prev, fmt, storage, sw);
    b.newLayout     = VImageLayouts::of(d.next, fmt, storage, sw);
    b.srcQueueFamilyIndex             = VK_QUEUE_FAMILY_IGNORED;
    b.dstQueueFamilyIndex             = VK_QUEUE_FAMILY_IGNORED;
    b.image                           = image;
    b.subresourceRange.aspectMask     = VImageLayouts::barrierAspect(fmt);
    b.subresourceRange.baseMipLevel   = d.mip == AbstractGraphicsApi::AllMips ? 0 : d.mip;
    b.subresourceRange.levelCount     = d.mip == AbstractGraphicsApi::AllMips ? VK_REMAINING_MIP_LEVELS : 1;
    b.subresourceRange.baseArrayLayer = 0;
    b.subresourceRange.layerCount     = VK_REMAINING_ARRAY_LAYERS;
    if (b.oldLayout == b.newLayout) continue;
    if (n > 0) {
      auto& p        = img[n - 1];
      const auto& pr = p.subresourceRange;
      if (p.image == b.image && p.oldLayout == b.oldLayout && p.newLayout == b.newLayout &&
          pr.levelCount != VK_REMAINING_MIP_LEVELS &&
          b.subresourceRange.levelCount != VK_REMAINING_MIP_LEVELS &&
          pr.baseMipLevel + pr.levelCount == b.subresourceRange.baseMipLevel &&
          pr.aspectMask == b.subresourceRange.aspectMask) {
        p.subresourceRange.levelCount += 1;
        p.srcAccessMask |= b.srcAccessMask;
        p.dstAccessMask |= b.dstAccessMask;
        continue;
      }
    }
    img[n++] = b;
  }

  VkMemoryBarrier mb{};
  mb.sType               = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
  mb.srcAccessMask       = src.access;
  mb.dstAccessMask       = dst.access;
  const bool global      = s.prev != SyncStage::None && s.next != SyncStage::None;
  VkCommandBuffer target = impl;
  if (state == RenderPass) {
    if (chunks.empty()) {
      VkCommandBuffer first = allocBuffer();
      chunks.push(Chunk{first});
    }
    target = chunks.last().impl;
  }
  // Without synchronization2 Vulkan refuses an empty destination; BOTTOM_OF_PIPE waits for nothing
  // just the same.
  VkPipelineStageFlags dstStage = dst.stage;
  if (dstStage == 0 && !device.props.hasSync2) dstStage = VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
  vkCmdPipelineBarrier(target, src.stage, dstStage, 0, global ? 1 : 0, global ? &mb : nullptr, 0, nullptr, n,
                       img);
  if (log != nullptr) {
    VCommandLog::Entry e;
    e.kind = VCommandLog::PipelineBarrier;
    e.args = {src.stage, dst.stage, global ? 1u : 0u};
    for (uint32_t i = 0; i < n; ++i)
      e.images.push_back({uint64_t(img[i].image), uint32_t(img[i].oldLayout), uint32_t(img[i].newLayout),
                          img[i].subresourceRange.aspectMask, img[i].subresourceRange.baseMipLevel,
                          img[i].subresourceRange.levelCount});
    log->entries.push_back(std::move(e));
  }
}

void VCommandBuffer::beginRendering(const FrameBufferDesc&, size_t, uint32_t, uint32_t) {
  notYet();
}
void VCommandBuffer::endRendering() {
  notYet();
}
void VCommandBuffer::setPipeline(AbstractGraphicsApi::Pipeline&) {
  notYet();
}
void VCommandBuffer::setComputePipeline(AbstractGraphicsApi::CompPipeline&) {
  notYet();
}
void VCommandBuffer::setPushData(const void*, size_t) {
  notYet();
}
void VCommandBuffer::setBinding(size_t, AbstractGraphicsApi::Texture*, uint32_t, const ComponentMapping&,
                                const Sampler&) {
  notYet();
}
void VCommandBuffer::setBinding(size_t, AbstractGraphicsApi::Buffer*, size_t) {
  notYet();
}
void VCommandBuffer::setBinding(size_t, AbstractGraphicsApi::DescArray*) {
  notYet();
}
void VCommandBuffer::setBinding(size_t, AbstractGraphicsApi::AccelerationStructure*) {
  notYet();
}
void VCommandBuffer::setBinding(size_t, const Sampler&) {
  notYet();
}
void VCommandBuffer::setViewport(const Rect&) {
  notYet();
}
void VCommandBuffer::setScissor(const Rect&) {
  notYet();
}
void VCommandBuffer::draw(const AbstractGraphicsApi::Buffer*, size_t, size_t, size_t, size_t, size_t) {
  notYet();
}
void VCommandBuffer::drawIndexed(const AbstractGraphicsApi::Buffer*, size_t, size_t,
                                 const AbstractGraphicsApi::Buffer&, IndexClass, size_t, size_t, size_t,
                                 size_t) {
  notYet();
}
void VCommandBuffer::drawIndirect(const AbstractGraphicsApi::Buffer&, size_t) {
  notYet();
}
void VCommandBuffer::dispatch(size_t, size_t, size_t) {
  notYet();
}
void VCommandBuffer::dispatchIndirect(const AbstractGraphicsApi::Buffer&, size_t) {
  notYet();
}

}  // namespace Vantor::Detail
