/*
 * Records draws, dispatches and barriers into a list of Vulkan command buffers, the chunks, which
 * all stay open until end. Setters for pipelines, bindings and push data only store values and
 * mark them changed; the commit before a draw or dispatch sends what changed. Resource use is
 * reported to resState, whose barriers come back through barrier. During a pass they are written
 * to the chunk before it, so a pass that follows other passes or compute work starts a new chunk.
 * Recording runs from begin through passes and dispatches to end, and the next begin recycles the
 * chunks.
 */
#include "vcommandbuffer.h"

#include "vbarriers.h"
#include "vbuffer.h"
#include "vcomppipeline.h"
#include "vdescriptorarray.h"
#include "vdevice.h"
#include "vpipeline.h"
#include "vtexture.h"
#include "vtimestamppool.h"

#include <Vantor/exceptions/errors.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace Vantor::Detail {

namespace {
VkViewport viewportOf(const Rect& r) {
  VkViewport v{};
  v.x        = float(r.x);
  v.y        = float(r.y);
  v.width    = float(r.w);
  v.height   = float(r.h);
  v.minDepth = 0.f;
  v.maxDepth = 1.f;
  return v;
}

// A negative width or height becomes 0, because the cast to unsigned would otherwise turn -1 into
// 4294967295.
VkRect2D scissorOf(const Rect& r) {
  VkRect2D s{};
  s.offset = {int32_t(r.x), int32_t(r.y)};
  s.extent = {uint32_t(r.w < 0 ? 0 : r.w), uint32_t(r.h < 0 ? 0 : r.h)};
  return s;
}
}  // namespace

VkAttachmentLoadOp VCommandBuffer::loadOp(AccessOp op) {
  switch (op) {
    case AccessOp::Discard:
      return VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    case AccessOp::Preserve:
    case AccessOp::Readonly:
      return VK_ATTACHMENT_LOAD_OP_LOAD;
    case AccessOp::Clear:
      return VK_ATTACHMENT_LOAD_OP_CLEAR;
  }
  return VK_ATTACHMENT_LOAD_OP_DONT_CARE;
}

// A read-only attachment is not written, so STORE_OP_NONE spares the store where the device has
// it. Without it the contents must be stored, since DONT_CARE would allow them to be lost.
VkAttachmentStoreOp VCommandBuffer::storeOp(AccessOp op, bool hasStoreOpNone) {
  switch (op) {
    case AccessOp::Discard:
      return VK_ATTACHMENT_STORE_OP_DONT_CARE;
    case AccessOp::Preserve:
    case AccessOp::Clear:
      return VK_ATTACHMENT_STORE_OP_STORE;
    case AccessOp::Readonly:
      return hasStoreOpNone ? VK_ATTACHMENT_STORE_OP_NONE_EXT : VK_ATTACHMENT_STORE_OP_STORE;
  }
  return VK_ATTACHMENT_STORE_OP_DONT_CARE;
}

bool VCommandBuffer::isDepthAttachment(TextureFormat f) {
  return f == TextureFormat::Depth16 || f == TextureFormat::Depth24x8 || f == TextureFormat::Depth24S8 ||
         f == TextureFormat::Depth32F;
}

VCommandBuffer::VCommandBuffer(VDevice& dev, VkCommandPoolCreateFlags flags)
    : device(dev), pool(dev, flags) {}

// The current buffer and the chunks are freed separately and never overlap, because pushChunk
// clears impl when it hands the buffer to the list.
VCommandBuffer::~VCommandBuffer() {
  VkDevice dev = device.device.impl;
  if (impl != VK_NULL_HANDLE) vkFreeCommandBuffers(dev, pool.impl, 1, &impl);
  const size_t n = chunks.size();
  if (n > 0) {
    // Up to MaxCmdChunks handles fit on the stack; a longer list goes to the heap, so that one
    // call can still free them all.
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

// The returned buffer is already recording, so callers must not begin it again.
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
  // Nobody else knows the new buffer yet, so it is freed here before the error is thrown.
  if (r != VK_SUCCESS) {
    vkFreeCommandBuffers(device.device.impl, pool.impl, 1, &buf);
    vkThrow(r);
  }
  if (log != nullptr) {
    // The entry has to carry the new buffer's handle. The log's current buffer is put back
    // afterwards, because barrier can allocate a chunk while recording goes on in impl.
    const uint64_t keep = log->current;
    log->current        = uint64_t(buf);
    log->add(VCommandLog::AllocateCommandBuffer, {});
    log->current = keep;
  }
  return buf;
}

void VCommandBuffer::freeBuffer(VkCommandBuffer cb) {
  vkFreeCommandBuffers(device.device.impl, pool.impl, 1, &cb);
  if (log != nullptr) {
    const uint64_t keep = log->current;
    log->current        = uint64_t(cb);
    log->add(VCommandLog::FreeCommandBuffer, {});
    log->current = keep;
  }
}

// Every change of impl goes through here to keep the log's idea of the current buffer in step with
// it.
void VCommandBuffer::setImpl(VkCommandBuffer cb) {
  impl = cb;
  if (log != nullptr) log->current = uint64_t(cb);
}

// Hands the current buffer to the list without ending it, since barriers for a later pass may
// still be added at its end. With no current buffer it does nothing, which lets newChunk serve the
// first recording too.
void VCommandBuffer::pushChunk() {
  if (impl == VK_NULL_HANDLE) return;
  chunks.push(Chunk{impl});
  setImpl(VK_NULL_HANDLE);
}

void VCommandBuffer::newChunk() {
  pushChunk();
  setImpl(allocBuffer());
  // A fresh Vulkan command buffer has no state: everything goes out again at the next draw, the
  // pipeline too, even for a caller that does not set it again after the pass begins.
  pushData.durty = true;
  bindings.durty = true;
  curVbo         = VK_NULL_HANDLE;
  pipelineLayout = VK_NULL_HANDLE;
}

void VCommandBuffer::begin(SyncHint hint) {
  state          = Idle;
  curVbo         = VK_NULL_HANDLE;
  pushData.size  = 0;
  pushData.durty = true;
  // This has to come before the test of impl: reset brings back the first buffer of the last
  // recording as impl, and it then only needs to be begun again.
  if (!chunks.empty()) reset();
  // With this hint the caller states that earlier reads need not be waited for, so the tracker
  // forgets its readers.
  if (hint == SyncHint::NoPendingReads) resState.clearReaders();
  if (impl == VK_NULL_HANDLE) {
    newChunk();
  } else {
    setImpl(impl);
    VkCommandBufferBeginInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    vkAssert(vkBeginCommandBuffer(impl, &info));
  }
}

// The order matters. The debug region and the tracker's last barriers still need an open buffer,
// so they come before pushChunk clears impl. Only then are the chunks ended, in one sweep, as no
// more barriers can be added to them.
void VCommandBuffer::end() {
  closeDebugRegion();
  resState.finalize(*this);
  state = NoRecording;
  pushChunk();
  chunks.forEach([](Chunk& c) { vkAssert(vkEndCommandBuffer(c.impl)); });
}

void VCommandBuffer::reset() {
  // Vulkan allows this only when no command buffer of the pool is still executing, so the previous
  // submission must have finished.
  vkAssert(vkResetCommandPool(device.device.impl, pool.impl, 0));
  if (!chunks.empty()) {
    // The first command buffer is kept for the next recording; the others go back to the pool.
    VkCommandBuffer keep = chunks[0].impl;
    size_t i             = 0;
    chunks.forEach([&](Chunk& c) {
      if (i++ > 0) freeBuffer(c.impl);
    });
    chunks.clear();
    // A recording that was abandoned before end leaves its buffer outside the list. It is freed
    // here, as setImpl below would drop the handle.
    if (impl != VK_NULL_HANDLE && impl != keep) freeBuffer(impl);
    setImpl(keep);
    vkResetCommandBuffer(impl, VK_COMMAND_BUFFER_RESET_RELEASE_RESOURCES_BIT);
  }
  swapchainSync.clear();
  // The assignment replaces only the base part, the slot table, so the fields added on top of it
  // are reset one by one.
  static_cast<Detail::Bindings&>(bindings) = Detail::Bindings();
  bindings.read                            = I_None;
  bindings.write                           = I_None;
  bindings.host                            = false;
  bindings.durty                           = false;
  pushDescriptors.reset();
}

void VCommandBuffer::addDependency(VSwapchain& sw, size_t imgId) {
  // An image without a record has no acquisition to wait for; a null entry would break the
  // submission.
  VSwapchain::Sync* s = sw.findSync(uint32_t(imgId));
  if (s == nullptr) return;
  // An image attached in several passes is still listed once for the submission.
  for (auto* have : swapchainSync)
    if (have == s) return;
  swapchainSync.push_back(s);
}

// Writes one vkCmdPipelineBarrier for a step between two sync stages: image barriers for layout
// changes, plus at most one global memory barrier for the rest. Where it lands depends on the
// state: in impl outside a pass, or at the end of the chunk before it during one.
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
    // A texture takes precedence when both are given, and an entry with neither is skipped below.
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
    // UNDEFINED as the old layout lets the driver throw the contents away, so discard may be set
    // only when nobody needs them any more.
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
    // An image that keeps its layout needs no barrier of its own; the global barrier below covers
    // its accesses when both stages are set.
    if (b.oldLayout == b.newLayout) continue;
    // Neighbouring mips with the same transition are folded into one barrier. Mip 2 followed by
    // mip 3 of one image becomes base 2 with 2 levels, and mip 4 then extends it to 3. Only the
    // last barrier is compared, so the mips must arrive in rising order, and a barrier over all
    // mips is never merged.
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
  // With None on either side there is no pair of accesses to order, so only the layout changes are
  // written.
  const bool global      = s.prev != SyncStage::None && s.next != SyncStage::None;
  VkCommandBuffer target = impl;
  // A barrier for a pass's attachments cannot go inside the pass, so it is added to the chunk
  // before it, which is still open. If the pass began in the very first buffer there is no such
  // chunk. An empty one is then put at the head of the list, and impl follows it when pushed.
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
    e.cmd  = uint64_t(target);
    // The log keeps the stage from the table, so a destination of 0 is logged as 0 even where
    // BOTTOM_OF_PIPE was passed to Vulkan.
    e.args = {src.stage, dst.stage, global ? 1u : 0u};
    for (uint32_t i = 0; i < n; ++i)
      e.images.push_back({uint64_t(img[i].image), uint32_t(img[i].oldLayout), uint32_t(img[i].newLayout),
                          img[i].subresourceRange.aspectMask, img[i].subresourceRange.baseMipLevel,
                          img[i].subresourceRange.levelCount});
    log->entries.push_back(std::move(e));
  }
}

// Opens a pass in four steps: register swapchain images and attachments with their trackers,
// choose the chunk, describe the attachments, and begin. The description is also kept in passDyn,
// from which later draws pick their pipeline instance, so it must match what is begun here.
void VCommandBuffer::beginRendering(const FrameBufferDesc& fbo, size_t count, uint32_t width,
                                    uint32_t height) {
  if (count > MaxFramebufferAttachments) throw std::out_of_range("too many attachments in one pass");
  for (size_t i = 0; i < count; ++i)
    if (fbo.sw[i] != nullptr) addDependency(static_cast<VSwapchain&>(*fbo.sw[i]), fbo.imgId[i]);
  resState.beginRendering(*this, fbo);
  // Draws add to these masks throughout the pass and endRendering reports them in one go, so
  // leftovers from earlier work must be cleared first.
  bindings.read  = I_None;
  bindings.write = I_None;
  bindings.host  = false;
  if (state == Idle) {
    // Nothing but transfers so far: the layout changes can go straight before the pass.
    resState.flush(*this);
  } else {
    // The chunk before stays open; the pass's barriers are written at its end when the pass ends.
    newChunk();
  }

  passDyn                         = PipelineInfo{};
  passDyn.sType                   = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO_KHR;
  passDyn.viewMask                = 0;
  passDyn.colorAttachmentCount    = 0;
  // The pointer refers to the array inside passDyn itself and was cleared by the reset above, so
  // it has to be set again for each pass.
  passDyn.pColorAttachmentFormats = passDyn.colorFrm;
  passDyn.depthAttachmentFormat   = VK_FORMAT_UNDEFINED;
  passDyn.stencilAttachmentFormat = VK_FORMAT_UNDEFINED;

  const bool storeNone                                           = device.props.hasStoreOpNone;
  VkRenderingAttachmentInfoKHR colour[MaxFramebufferAttachments] = {};
  VkRenderingAttachmentInfoKHR depth                             = {};
  bool hasDepth                                                  = false;
  uint32_t colourCount                                           = 0;
  // Colour attachments are numbered on their own, without the depth one. With colour, depth,
  // colour in the framebuffer, i runs 0, 1, 2 while the colours land in slots 0 and 1.
  for (size_t i = 0; i < count; ++i) {
    VkImageView view = VK_NULL_HANDLE;
    VkFormat format  = VK_FORMAT_UNDEFINED;
    attachmentView(fbo, i, view, format);
    const AttachmentDesc& d = fbo.desc[i];
    if (isDepthAttachment(fbo.frm[i])) {
      depth             = VkRenderingAttachmentInfoKHR{};
      depth.sType       = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO_KHR;
      depth.imageView   = view;
      depth.resolveMode = VK_RESOLVE_MODE_NONE;
      depth.loadOp      = loadOp(d.load);
      depth.storeOp     = storeOp(d.store, storeNone);
      // The load operation alone picks the read-only layout, in which the depth image can be
      // tested and sampled but not written.
      depth.imageLayout = d.load == AccessOp::Readonly ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL
                                                       : VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
      depth.clearValue.depthStencil.depth   = d.clear.x;
      depth.clearValue.depthStencil.stencil = 0;
      passDyn.depthAttachmentFormat         = format;
      hasDepth                              = true;
    } else {
      auto& c                       = colour[colourCount];
      c.sType                       = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO_KHR;
      c.imageView                   = view;
      c.imageLayout                 = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
      c.resolveMode                 = VK_RESOLVE_MODE_NONE;
      c.loadOp                      = loadOp(d.load);
      c.storeOp                     = storeOp(d.store, storeNone);
      c.clearValue.color.float32[0] = d.clear.x;
      c.clearValue.color.float32[1] = d.clear.y;
      c.clearValue.color.float32[2] = d.clear.z;
      c.clearValue.color.float32[3] = d.clear.w;
      passDyn.colorFrm[colourCount] = format;
      ++colourCount;
    }
  }
  passDyn.colorAttachmentCount = colourCount;

  VkRenderingInfoKHR info{};
  info.sType                = VK_STRUCTURE_TYPE_RENDERING_INFO_KHR;
  info.renderArea.offset    = {0, 0};
  info.renderArea.extent    = {width, height};
  info.layerCount           = 1;
  info.viewMask             = 0;
  info.colorAttachmentCount = colourCount;
  info.pColorAttachments    = colour;
  info.pDepthAttachment     = hasDepth ? &depth : nullptr;
  info.pStencilAttachment   = nullptr;
  // passDyn has to be complete by now, since both the cached framebuffer lookup and the log read
  // the formats from it.
  vkCmdBeginRenderingKHR(impl, &info);

  state = RenderPass;
  // Viewport and scissor are dynamic state and are not inherited by a new command buffer, so each
  // pass starts with both covering its whole area.
  setViewport(Rect(0, 0, int(width), int(height)));
  setScissor(Rect(0, 0, int(width), int(height)));
}

// Finds the view and format of one attachment. For a swapchain an image index past the end gives a
// null view; for a texture the view of mip 0 is used.
void VCommandBuffer::attachmentView(const FrameBufferDesc& fbo, size_t i, VkImageView& view,
                                    VkFormat& format) {
  if (fbo.sw[i] != nullptr) {
    auto& sw = static_cast<VSwapchain&>(*fbo.sw[i]);
    view     = fbo.imgId[i] < sw.views.size() ? sw.views[fbo.imgId[i]] : VK_NULL_HANDLE;
    format   = sw.swapChainImageFormat;
    return;
  }
  auto& t = static_cast<VTexture&>(*fbo.att[i]);
  view    = t.fboView(0);
  format  = t.format;
}

// Begins the pass with dynamic rendering where the device has it. Otherwise the same description
// is looked up as a render pass and framebuffer, and the pass is kept in passRp because pipeline
// instances must be made for it.
void VCommandBuffer::vkCmdBeginRenderingKHR(VkCommandBuffer cmd, const VkRenderingInfoKHR* info) {
  if (device.props.hasDynRendering) {
    device.vkCmdBeginRenderingKHR(cmd, info);
    if (log != nullptr) logPass(VCommandLog::BeginRendering, *info, 0, 0);
    return;
  }
  // The same description, through a cached render pass and framebuffer.
  auto fbo                                          = device.fboMap.find(info, &passDyn);
  passRp                                            = fbo->pass;
  // Vulkan matches clear values to attachments by number, so colours come first and depth last,
  // the order the cached pass must have too. The extra element leaves room for depth beside a full
  // set of colours.
  VkClearValue clear[MaxFramebufferAttachments + 1] = {};
  uint32_t n                                        = 0;
  for (uint32_t i = 0; i < info->colorAttachmentCount; ++i)
    clear[n++] = info->pColorAttachments[i].clearValue;
  if (info->pDepthAttachment != nullptr) clear[n++] = info->pDepthAttachment->clearValue;
  VkRenderPassBeginInfo begin{};
  begin.sType           = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
  begin.renderPass      = passRp->pass;
  begin.framebuffer     = fbo->fbo;
  begin.renderArea      = info->renderArea;
  begin.clearValueCount = n;
  begin.pClearValues    = clear;
  vkCmdBeginRenderPass(cmd, &begin, VK_SUBPASS_CONTENTS_INLINE);
  if (log != nullptr) {
    logPass(VCommandLog::BeginRenderPass, *info, uint64_t(passRp->pass), uint64_t(fbo->fbo));
    // Clear values are a union, so a depth clear of 1 shows up as the first colour component.
    for (uint32_t i = 0; i < n; ++i)
      log->entries.back().clears.push_back({clear[i].color.float32[0], clear[i].color.float32[1],
                                            clear[i].color.float32[2], clear[i].color.float32[3]});
  }
}

void VCommandBuffer::logPass(VCommandLog::Kind kind, const VkRenderingInfoKHR& info, uint64_t rp,
                             uint64_t fb) {
  VCommandLog::Entry e;
  e.kind   = kind;
  e.cmd    = log->current;
  e.args   = {uint64_t(info.renderArea.offset.x),
              uint64_t(info.renderArea.offset.y),
              info.renderArea.extent.width,
              info.renderArea.extent.height,
              info.colorAttachmentCount,
            info.pDepthAttachment != nullptr ? 1u : 0u,
              rp,
              fb};
  auto add = [&](const VkRenderingAttachmentInfoKHR& a, VkFormat f, bool depth) {
    VCommandLog::Attachment x;
    x.view    = uint64_t(a.imageView);
    x.format  = uint32_t(f);
    x.layout  = uint32_t(a.imageLayout);
    x.loadOp  = uint32_t(a.loadOp);
    x.storeOp = uint32_t(a.storeOp);
    x.depth   = depth;
    // Depth and colour clears share memory, so the attachment kind decides which member is read.
    if (depth) {
      x.clear[0] = a.clearValue.depthStencil.depth;
    } else {
      for (int k = 0; k < 4; ++k) x.clear[k] = a.clearValue.color.float32[k];
    }
    e.attachments.push_back(x);
  };
  for (uint32_t i = 0; i < info.colorAttachmentCount; ++i)
    add(info.pColorAttachments[i], passDyn.colorFrm[i], false);
  if (info.pDepthAttachment != nullptr) add(*info.pDepthAttachment, passDyn.depthAttachmentFormat, true);
  log->entries.push_back(std::move(e));
}

// Ends the pass and only then settles its barriers. While state still says RenderPass, flush
// writes them to the chunk before the pass, ahead of the draws that need them; changing the state
// earlier would put them after the pass.
void VCommandBuffer::endRendering() {
  if (device.props.hasDynRendering) {
    device.vkCmdEndRenderingKHR(impl);
    if (log != nullptr) log->add(VCommandLog::EndRendering, {});
  } else {
    vkCmdEndRenderPass(impl);
    if (log != nullptr) log->add(VCommandLog::EndRenderPass, {});
  }
  // Still in the pass: the barriers go to the end of the chunk before it.
  resState.flush(*this);
  resState.endRendering(*this);
  state = PostRenderPass;
  // What the draws read and wrote is reported now, so that later work is synchronised against the
  // whole pass.
  resState.onUavUsage(bindings.read, bindings.write, S_Graphics, false);
}

// Guards both the slot arrays and the shift by id in the array mask.
void VCommandBuffer::checkSlot(size_t id) const {
  if (id >= MaxBindings) throw std::out_of_range("binding slot out of range");
}

void VCommandBuffer::setPushData(const void* data, size_t size) {
  if (size > MaxPushData) throw std::out_of_range("push data larger than 256 bytes");
  // An empty block may come with a null pointer, which memcpy must not be given.
  if (size > 0) std::memcpy(pushData.data, data, size);
  pushData.size  = uint32_t(size);
  pushData.durty = true;
}

// Stores a texture slot; nothing is sent before the next draw or dispatch. The offset field holds
// the mip level here, while for buffers it holds a byte offset.
void VCommandBuffer::setBinding(size_t id, AbstractGraphicsApi::Texture* tex, uint32_t mipLevel,
                                const ComponentMapping& map, const Sampler& smp) {
  checkSlot(id);
  bindings.data[id]   = tex;
  bindings.smp[id]    = smp;
  bindings.map[id]    = map;
  bindings.offset[id] = mipLevel;
  // The bit tells handleSync which class to cast the slot's object to, so each setter must bring
  // it in line with what it stores.
  bindings.array &= ~(1u << id);
  bindings.durty = true;
}

void VCommandBuffer::setBinding(size_t id, AbstractGraphicsApi::Buffer* buf, size_t offset) {
  checkSlot(id);
  bindings.data[id]   = buf;
  bindings.offset[id] = uint32_t(offset);
  bindings.array &= ~(1u << id);
  bindings.durty = true;
}

// Sets the slot's bit in the array mask, which makes handleSync treat the object as a descriptor
// array. For slot 3 that is the value 8.
void VCommandBuffer::setBinding(size_t id, AbstractGraphicsApi::DescArray* arr) {
  checkSlot(id);
  bindings.data[id] = arr;
  bindings.array |= 1u << id;
  bindings.durty = true;
}

void VCommandBuffer::setBinding(size_t id, AbstractGraphicsApi::AccelerationStructure* tlas) {
  checkSlot(id);
  bindings.data[id] = tlas;
  bindings.array &= ~(1u << id);
  bindings.durty = true;
}

// Replaces only the sampler; an object already in the slot stays there.
void VCommandBuffer::setBinding(size_t id, const Sampler& smp) {
  checkSlot(id);
  bindings.smp[id] = smp;
  bindings.array &= ~(1u << id);
  bindings.durty = true;
}

void VCommandBuffer::setViewport(const Rect& r) {
  // The new rectangle is recorded at once instead of waiting for a commit, so it needs an open
  // command buffer.
  const VkViewport v = viewportOf(r);
  vkCmdSetViewport(impl, 0, 1, &v);
  if (log != nullptr)
    log->add(VCommandLog::SetViewport, {uint64_t(int64_t(r.x)), uint64_t(int64_t(r.y)),
                                        uint64_t(int64_t(r.w)), uint64_t(int64_t(r.h))});
}

void VCommandBuffer::setScissor(const Rect& r) {
  const VkRect2D s = scissorOf(r);
  vkCmdSetScissor(impl, 0, 1, &s);
  if (log != nullptr)
    log->add(VCommandLog::SetScissor, {uint64_t(int64_t(r.x)), uint64_t(int64_t(r.y)), uint64_t(int64_t(r.w)),
                                       uint64_t(int64_t(r.h))});
}

// Closes the open region, if there is one, so that regions never nest and end does not leave one
// behind.
void VCommandBuffer::closeDebugRegion() {
  if (!isDbgRegion) return;
  device.vkCmdDebugMarkerEnd(impl);
  isDbgRegion = false;
  if (log != nullptr) log->add(VCommandLog::DebugMarkerEnd, {});
}

// Starting a marker ends the previous one, and an empty tag does only that.
void VCommandBuffer::setDebugMarker(std::string_view tag) {
  closeDebugRegion();
  if (tag.empty()) return;
  // The view need not end in a zero, so the name is copied with its length. Tags longer than 127
  // characters are cut.
  char name[128] = {};
  std::snprintf(name, sizeof(name), "%.*s", int(tag.size()), tag.data());
  VkDebugMarkerMarkerInfoEXT info{};
  info.sType       = VK_STRUCTURE_TYPE_DEBUG_MARKER_MARKER_INFO_EXT;
  info.pMarkerName = name;
  device.vkCmdDebugMarkerBegin(impl, &info);
  isDbgRegion = true;
  if (log != nullptr) {
    log->add(VCommandLog::DebugMarkerBegin, {});
    log->entries.back().text = name;
  }
}

// Queries must be reset before they are written again, and Vulkan allows this command only outside
// a pass.
void VCommandBuffer::resetTimestamps(AbstractGraphicsApi::TimestampPool& pool) {
  auto& p = static_cast<VTimestampPool&>(pool);
  vkCmdResetQueryPool(impl, p.impl, 0, p.capacity());
}

void VCommandBuffer::writeTimestamp(AbstractGraphicsApi::TimestampPool& pool, uint32_t index) {
  auto& p = static_cast<VTimestampPool&>(pool);
  if (index >= p.capacity()) return;
  // At the bottom of the pipe the time is taken once all earlier commands have finished. An index
  // beyond the pool writes nothing.
  vkCmdWriteTimestamp(impl, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, p.impl, index);
}

// Only remembers the pipeline. Clearing the layout is what forces a bind at the next draw, since
// commitGraphics rebinds when the layout differs, and two pipelines may well share one.
void VCommandBuffer::setPipeline(AbstractGraphicsApi::Pipeline& p) {
  auto& px        = static_cast<VPipeline&>(p);
  curDrawPipeline = &px;
  vboStride       = defaultStride(px);
  bindings.durty  = true;
  pipelineLayout  = VK_NULL_HANDLE;
}

void VCommandBuffer::setComputePipeline(AbstractGraphicsApi::CompPipeline& p) {
  // Leaving Idle makes the next pass open a new chunk, so its barriers land after the dispatches
  // already recorded.
  state           = Compute;
  curCompPipeline = &static_cast<VCompPipeline&>(p);
  bindings.durty  = true;
  pipelineLayout  = VK_NULL_HANDLE;
}

// Assumes tightly packed attributes: sizes of 12 and 8 bytes give a stride of 20. A draw with a
// vertex buffer replaces this by its own stride.
size_t VCommandBuffer::defaultStride(const VPipeline& p) {
  size_t s = 0;
  for (size_t i = 0; i < p.declSize; ++i) s += VPipeline::attributeSize(p.decl[i]);
  return s;
}

// Collects the resources that the bound slots read and write, as bit masks the tracker
// understands. The shader's layout decides how a slot's object is cast, so the object bound must
// be of the kind the layout names.
void VCommandBuffer::handleSync(const ShaderReflection::LayoutDesc& lay,
                                const ShaderReflection::SyncDesc& sync, bool compute) {
  // Each dispatch is reported on its own and starts from nothing, whereas draws keep adding until
  // their pass ends.
  if (compute) {
    bindings.read  = I_None;
    bindings.write = I_None;
    bindings.host  = false;
  }
  for (uint32_t i = 0; i < MaxBindings; ++i) {
    AbstractGraphicsApi::NoCopy* data = bindings.data[i];
    if (data == nullptr) continue;
    const bool isArray = (bindings.array >> i) & 1u;
    NonUniqResId id    = I_None;
    switch (lay.bindings[i]) {
      case ShaderReflection::Ubo:
      case ShaderReflection::SsboR:
      case ShaderReflection::SsboRW:
        if (isArray) {
          id = static_cast<VDescriptorArray*>(data)->nonUniqId;
        } else {
          auto* b = static_cast<VBuffer*>(data);
          id      = b->nonUniqId;
          // Shader writes to memory the host can map are noted apart, so that dispatch can tell
          // the tracker about them.
          if (lay.bindings[i] == ShaderReflection::SsboRW && b->isHostVisible()) bindings.host = true;
        }
        break;
      case ShaderReflection::Texture:
      case ShaderReflection::Image:
      case ShaderReflection::ImgR:
      case ShaderReflection::ImgRW:
        id = isArray ? static_cast<VDescriptorArray*>(data)->nonUniqId
                     : static_cast<VTexture*>(data)->nonUniqId;
        break;
      case ShaderReflection::Tlas:
        // Structures are known to the tracker by their storage, which only builds write.
        break;
      default:
        break;
    }
    // The shader's masks have one bit per slot: with a write mask of 4, only the id of slot 2 is
    // added to write. A slot the shader does not touch adds nothing even when it is bound.
    if ((sync.read >> i) & 1u) bindings.read |= id;
    if ((sync.write >> i) & 1u) bindings.write |= id;
  }
}

// Makes a descriptor set from the current slots, binds it and returns the pipeline layout it
// belongs to. The caller compares that layout with the bound one to see whether the pipeline must
// be bound again.
template <class P>
VkPipelineLayout VCommandBuffer::bindSet(P& p, VkPipelineBindPoint point) {
  bindings.durty = false;
  handleSync(p.layout, p.sync, point == VK_PIPELINE_BIND_POINT_COMPUTE);
  VkDescriptorSet set  = VK_NULL_HANDLE;
  VkPipelineLayout lay = p.pipelineLayout;
  // Here the set comes from the device-wide cache, whose layouts take the size of the arrays
  // bound. The pipeline layout then comes with the set and can change when another array is bound,
  // even under the same pipeline.
  if (p.layout.isUpdateAfterBind()) {
    const auto inst = device.bindless.inst(p.pb, p.layout, bindings);
    set             = inst.set;
    lay             = inst.pLay;
  } else {
    set = pushDescriptors.push(p.pb, p.layout, bindings);
  }
  vkCmdBindDescriptorSets(impl, point, lay, 0, 1, &set, 0, nullptr);
  if (log != nullptr)
    log->add(VCommandLog::BindDescriptorSet, {uint64_t(point), uint64_t(set), uint64_t(lay)});
  return lay;
}

// Push constants are sent again after a bind, because a different layout can make the earlier ones
// invalid.
void VCommandBuffer::bindPipeline(VkPipelineBindPoint point, VkPipeline pso, VkPipelineLayout lay) {
  vkCmdBindPipeline(impl, point, pso);
  pipelineLayout = lay;
  pushData.durty = true;
  if (log != nullptr) log->add(VCommandLog::BindPipeline, {uint64_t(point), uint64_t(pso), uint64_t(lay)});
}

// Uses pipelineLayout, so it has to follow the bind. A pipeline without a push block only clears
// the flag, and the data is sent once another pipeline is bound.
void VCommandBuffer::pushConstants(const ShaderReflection::PushBlock& pb) {
  pushData.durty = false;
  if (pb.size == 0) return;
  vkCmdPushConstants(impl, pipelineLayout, VkShaderStageFlags(pb.stage), 0, pb.size, pushData.data);
  if (log != nullptr)
    log->add(VCommandLog::PushConstants, {uint64_t(pb.stage), pb.size, uint64_t(pipelineLayout)});
}

// Brings the command buffer up to date before a draw. Bindings go first, because the set decides
// the layout; the layout decides the pipeline instance, and push constants need that layout in
// place.
void VCommandBuffer::commitGraphics() {
  if (curDrawPipeline == nullptr) throw std::logic_error("draw without a pipeline");
  auto& p = *curDrawPipeline;
  if (bindings.durty) {
    const VkPipelineLayout lay = bindSet(p, VK_PIPELINE_BIND_POINT_GRAPHICS);
    if (lay != pipelineLayout) {
      // Under dynamic rendering there is no render pass object, and the instance is chosen by the
      // formats in passDyn alone.
      const VkRenderPass rp = passRp ? passRp->pass : VK_NULL_HANDLE;
      bindPipeline(VK_PIPELINE_BIND_POINT_GRAPHICS, p.instance(passDyn, rp, lay, vboStride), lay);
    }
  }
  if (pushData.durty) pushConstants(p.pb);
}

// Works like commitGraphics, except that the instance depends on the layout alone, with no
// attachments or vertex stride involved.
void VCommandBuffer::commitCompute() {
  if (curCompPipeline == nullptr) throw std::logic_error("dispatch without a pipeline");
  auto& p = *curCompPipeline;
  if (bindings.durty) {
    const VkPipelineLayout lay = bindSet(p, VK_PIPELINE_BIND_POINT_COMPUTE);
    if (lay != pipelineLayout) bindPipeline(VK_PIPELINE_BIND_POINT_COMPUTE, p.instance(lay), lay);
  }
  if (pushData.durty) pushConstants(p.pb);
}

void VCommandBuffer::bindVertexBuffer(const AbstractGraphicsApi::Buffer* ivbo, size_t stride) {
  // Draws without a vertex buffer keep the stride and the binding they find.
  if (ivbo == nullptr) return;
  const auto& vbo = static_cast<const VBuffer&>(*ivbo);
  // The same buffer is not bound twice in a row. The memory is per command buffer, so newChunk
  // clears it along with the other cached state.
  if (vbo.impl != curVbo) {
    const VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(impl, 0, 1, &vbo.impl, &offset);
    curVbo = vbo.impl;
    if (log != nullptr) log->add(VCommandLog::BindVertexBuffer, {uint64_t(vbo.impl)});
  }
  if (stride != vboStride) {
    // Another stride is another pipeline instance.
    vboStride      = stride;
    bindings.durty = true;
    pipelineLayout = VK_NULL_HANDLE;
  }
}

void VCommandBuffer::draw(const AbstractGraphicsApi::Buffer* ivbo, size_t stride, size_t voffset,
                          size_t vsize, size_t firstInstance, size_t instanceCount) {
  // This must come before the commit: another stride, say 32 after 20, marks the pipeline for a
  // new instance, which the commit then binds.
  bindVertexBuffer(ivbo, stride);
  commitGraphics();
  vkCmdDraw(impl, uint32_t(vsize), uint32_t(instanceCount), uint32_t(voffset), uint32_t(firstInstance));
  if (log != nullptr) log->add(VCommandLog::Draw, {vsize, instanceCount, voffset, firstInstance});
}

void VCommandBuffer::drawIndexed(const AbstractGraphicsApi::Buffer* ivbo, size_t stride, size_t voffset,
                                 const AbstractGraphicsApi::Buffer& iibo, IndexClass cls, size_t ioffset,
                                 size_t isize, size_t firstInstance, size_t instanceCount) {
  bindVertexBuffer(ivbo, stride);
  const auto& ibo        = static_cast<const VBuffer&>(iibo);
  const VkIndexType type = cls == IndexClass::i32 ? VK_INDEX_TYPE_UINT32 : VK_INDEX_TYPE_UINT16;
  vkCmdBindIndexBuffer(impl, ibo.impl, 0, type);
  if (log != nullptr) log->add(VCommandLog::BindIndexBuffer, {uint64_t(ibo.impl), uint64_t(type)});
  commitGraphics();
  // The index buffer is bound at offset 0, so ioffset is counted in indices and goes in as the
  // first index. voffset is added to every index read, which lets several meshes share one vertex
  // buffer.
  vkCmdDrawIndexed(impl, uint32_t(isize), uint32_t(instanceCount), uint32_t(ioffset), int32_t(voffset),
                   uint32_t(firstInstance));
  if (log != nullptr)
    log->add(VCommandLog::DrawIndexed, {isize, instanceCount, ioffset, voffset, firstInstance});
}

void VCommandBuffer::drawIndirect(const AbstractGraphicsApi::Buffer& indirect, size_t offset) {
  const auto& buf = static_cast<const VBuffer&>(indirect);
  // The argument buffer is reported as read by the indirect stage. There is no flush here, as its
  // barrier belongs before the pass and is written when the pass ends.
  resState.onUavUsage(buf.nonUniqId, I_None, S_Indirect, false);
  commitGraphics();
  vkCmdDrawIndirect(impl, buf.impl, offset, 1, 0);
  if (log != nullptr) log->add(VCommandLog::DrawIndirect, {uint64_t(buf.impl), offset});
}

// The commit fills the read and write masks, the tracker compares them with earlier use, and flush
// writes the barriers just ahead of the dispatch. Swapping these steps would synchronise against
// the masks of the previous dispatch.
void VCommandBuffer::dispatch(size_t x, size_t y, size_t z) {
  commitCompute();
  resState.onUavUsage(bindings.read, bindings.write, S_Compute, bindings.host);
  resState.flush(*this);
  vkCmdDispatch(impl, uint32_t(x), uint32_t(y), uint32_t(z));
  if (log != nullptr) log->add(VCommandLog::Dispatch, {x, y, z});
}

void VCommandBuffer::dispatchIndirect(const AbstractGraphicsApi::Buffer& indirect, size_t offset) {
  const auto& buf = static_cast<const VBuffer&>(indirect);
  commitCompute();
  resState.onUavUsage(bindings.read, bindings.write, S_Compute, bindings.host);
  // Arguments and bindings are both reported before the single flush, so one round of barriers
  // covers a buffer that an earlier dispatch filled with the group counts.
  resState.onUavUsage(buf.nonUniqId, I_None, S_Indirect, false);
  resState.flush(*this);
  vkCmdDispatchIndirect(impl, buf.impl, offset);
  if (log != nullptr) log->add(VCommandLog::DispatchIndirect, {uint64_t(buf.impl), offset});
}

void VCommandBuffer::dispatchMesh(size_t x, size_t y, size_t z) {
  // Without the extension the device has no function to call.
  if (device.vkCmdDrawMeshTasks == nullptr) throw std::system_error(GraphicsErrc::UnsupportedExtension);
  // Mesh draws go through the graphics commit and therefore need a pipeline from setPipeline and
  // an open pass.
  commitGraphics();
  device.vkCmdDrawMeshTasks(impl, uint32_t(x), uint32_t(y), uint32_t(z));
  if (log != nullptr) log->add(VCommandLog::DrawMeshTasks, {x, y, z});
}

void VCommandBuffer::dispatchMeshIndirect(const AbstractGraphicsApi::Buffer& indirect, size_t offset) {
  if (device.vkCmdDrawMeshTasksIndirect == nullptr)
    throw std::system_error(GraphicsErrc::UnsupportedExtension);
  const auto& buf = static_cast<const VBuffer&>(indirect);
  // Reported only after the extension check, so a refused call leaves the tracker as it was.
  resState.onUavUsage(buf.nonUniqId, I_None, S_Indirect, false);
  commitGraphics();
  device.vkCmdDrawMeshTasksIndirect(impl, buf.impl, offset, 1, 0);
  if (log != nullptr) log->add(VCommandLog::DrawMeshTasksIndirect, {uint64_t(buf.impl), offset});
}

}  // namespace Vantor::Detail
