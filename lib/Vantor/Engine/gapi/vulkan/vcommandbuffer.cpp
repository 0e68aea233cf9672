#include "vcommandbuffer.h"

#include "vdevice.h"

#include <Vantor/exceptions/errors.h>

#include <array>
#include <memory>
#include <system_error>

namespace Vantor::Detail {

namespace {
// The recording operations whose Vulkan side is not written yet refuse plainly.
[[noreturn]] void notYet() {
  throw std::system_error(GraphicsErrc::UnsupportedExtension);
}

VkPipelineStageFlags stageMask(SyncStage s, bool source) {
  VkPipelineStageFlags f = 0;
  if (s & (SyncStage::TransferSrc | SyncStage::TransferDst)) f |= VK_PIPELINE_STAGE_TRANSFER_BIT;
  if (s & SyncStage::TransferHost) f |= VK_PIPELINE_STAGE_HOST_BIT;
  if (s & SyncStage::Indirect) f |= VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT;
  if (s & (SyncStage::GraphicsRead | SyncStage::GraphicsWrite))
    f |= VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
  if (s & SyncStage::GraphicsDraw) f |= VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
  if (s & SyncStage::GraphicsDepth)
    f |= VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
  if (s & (SyncStage::ComputeRead | SyncStage::ComputeWrite | SyncStage::RtAsRead | SyncStage::RtAsWrite))
    f |= VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
  if (f == 0) f = source ? VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT : VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
  return f;
}

VkAccessFlags accessMask(SyncStage s) {
  VkAccessFlags f = 0;
  if (s & SyncStage::TransferSrc) f |= VK_ACCESS_TRANSFER_READ_BIT;
  if (s & SyncStage::TransferDst) f |= VK_ACCESS_TRANSFER_WRITE_BIT;
  if (s & SyncStage::TransferHost) f |= VK_ACCESS_HOST_READ_BIT;
  if (s & SyncStage::Indirect) f |= VK_ACCESS_INDIRECT_COMMAND_READ_BIT;
  if (s & (SyncStage::GraphicsRead | SyncStage::ComputeRead | SyncStage::RtAsRead))
    f |= VK_ACCESS_SHADER_READ_BIT;
  if (s & (SyncStage::GraphicsWrite | SyncStage::ComputeWrite | SyncStage::RtAsWrite))
    f |= VK_ACCESS_SHADER_WRITE_BIT;
  if (s & SyncStage::GraphicsDraw)
    f |= VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
  if (s & SyncStage::GraphicsDepth)
    f |= VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
  return f;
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

void VCommandBuffer::barrier(const AbstractGraphicsApi::SyncDesc& s, const AbstractGraphicsApi::BarrierDesc*,
                             size_t cnt) {
  // Image layout transitions come with the barrier code of the transfer and render-pass commands.
  if (cnt > 0) notYet();
  VkCommandBuffer target = impl;
  if (state == RenderPass) {
    if (chunks.empty()) {
      VkCommandBuffer first = allocBuffer();
      chunks.push(Chunk{first});
    }
    target = chunks.last().impl;
  }
  VkMemoryBarrier mb{};
  mb.sType         = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
  mb.srcAccessMask = accessMask(s.prev);
  mb.dstAccessMask = accessMask(s.next);
  vkCmdPipelineBarrier(target, stageMask(s.prev, true), stageMask(s.next, false), 0, 1, &mb, 0, nullptr, 0,
                       nullptr);
}

void VCommandBuffer::beginRendering(const FrameBufferDesc&, size_t, uint32_t, uint32_t) {
  notYet();
}
void VCommandBuffer::endRendering() {
  notYet();
}
void VCommandBuffer::generateMipmap(AbstractGraphicsApi::Texture&, uint32_t, uint32_t, uint32_t) {
  notYet();
}
void VCommandBuffer::copy(AbstractGraphicsApi::Buffer&, size_t, AbstractGraphicsApi::Texture&, uint32_t,
                          uint32_t, uint32_t) {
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
