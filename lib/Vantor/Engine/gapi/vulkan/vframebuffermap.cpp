/*
 * Turns the description of a dynamic-rendering pass into cached Vulkan render passes and
 * framebuffers. A lookup through find reduces the pass to an array of views and a key of formats,
 * load and store operations, scans the framebuffer list, and on a miss builds an entry through
 * mkFbo, which in turn looks up or builds the render pass. Framebuffers hold their render pass by
 * shared pointer, so several can rest on one. The two lists have a lock each, and syncFbo is taken
 * before syncRp where both are held.
 */
#include "vframebuffermap.h"

#include "vdevice.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Vantor::Detail {

namespace {
bool hasDepth(const VkRenderingInfo* info) {
  return info->pDepthAttachment != nullptr;
}

// This check guards the fixed arrays: describe and collectViews call it before they write a slot,
// so an oversized pass throws instead of running past the end. MaxAttachments colours still fit,
// but adding depth to them throws.
uint32_t attachmentCount(const VkRenderingInfo* info) {
  const uint32_t n = info->colorAttachmentCount + (hasDepth(info) ? 1 : 0);
  if (n > VFramebufferMap::MaxAttachments) throw std::out_of_range("too many attachments in one pass");
  return n;
}

// Takes one unit off the counter and reports whether there was one. A failed exchange reloads n,
// so threads racing for the last unit cannot push the counter below zero: a count of 2 makes two
// calls return true.
bool takeFault(std::atomic<uint32_t>& counter) {
  uint32_t n = counter.load();
  while (n > 0)
    if (counter.compare_exchange_weak(n, n - 1)) return true;
  return false;
}

// A failed build leaves nothing behind in the cache it was appended to.
template <class T>
void dropEntry(std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& entry) {
  auto at = std::find(list.begin(), list.end(), entry);
  if (at != list.end()) list.erase(at);
}
}  // namespace

// The count is compared first, so both sides use the same length; slots past it play no part.
bool VFramebufferMap::RenderPassDesc::operator==(const RenderPassDesc& other) const {
  if (numAttachments != other.numAttachments) return false;
  const size_t n = numAttachments;
  return std::memcmp(attachmentFormats, other.attachmentFormats, n * sizeof(VkFormat)) == 0 &&
         std::memcmp(loadOp, other.loadOp, n * sizeof(VkAttachmentLoadOp)) == 0 &&
         std::memcmp(storeOp, other.storeOp, n * sizeof(VkAttachmentStoreOp)) == 0;
}

// Views are compared in attachment order, so the same views in another order make another
// framebuffer.
bool VFramebufferMap::Fbo::isSame(const VkImageView* views, uint8_t count, const RenderPassDesc& d) const {
  if (count != descSize) return false;
  if (std::memcmp(view, views, count * sizeof(VkImageView)) != 0) return false;
  return pass != nullptr && pass->isSame(d);
}

bool VFramebufferMap::Fbo::hasImg(VkImageView v) const {
  for (uint8_t i = 0; i < descSize; ++i)
    if (view[i] == v) return true;
  return false;
}

VFramebufferMap::VFramebufferMap(VDevice& dev) : dev(dev) {}

// Framebuffers go before the render passes they were made with. The handles are destroyed even if
// a caller still holds a shared pointer, so no entry may be used after the map is gone.
VFramebufferMap::~VFramebufferMap() {
  VkDevice d = dev.device.impl;
  for (auto& f : val)
    if (f->fbo != VK_NULL_HANDLE) vkDestroyFramebuffer(d, f->fbo, nullptr);
  for (auto& r : rp)
    if (r->pass != VK_NULL_HANDLE) vkDestroyRenderPass(d, r->pass, nullptr);
}

VFramebufferMap::RenderPassDesc VFramebufferMap::describe(const VkRenderingInfo* info,
                                                          const VkPipelineRenderingCreateInfo* fmt) {
  RenderPassDesc d;
  d.numAttachments = attachmentCount(info);
  for (uint32_t i = 0; i < info->colorAttachmentCount; ++i) {
    d.attachmentFormats[i] = fmt->pColorAttachmentFormats[i];
    d.loadOp[i]            = info->pColorAttachments[i].loadOp;
    d.storeOp[i]           = info->pColorAttachments[i].storeOp;
  }
  // Depth takes the slot right after the colours: with 2 colours it is slot 2 and numAttachments
  // is 3. collectViews and renderPassInfo use the same order, which keeps views, formats and
  // references lined up.
  if (hasDepth(info)) {
    const uint32_t i       = info->colorAttachmentCount;
    d.attachmentFormats[i] = fmt->depthAttachmentFormat;
    d.loadOp[i]            = info->pDepthAttachment->loadOp;
    d.storeOp[i]           = info->pDepthAttachment->storeOp;
  }
  return d;
}

uint8_t VFramebufferMap::collectViews(const VkRenderingInfo* info, VkImageView (&views)[MaxAttachments]) {
  const uint32_t n = attachmentCount(info);
  for (uint32_t i = 0; i < info->colorAttachmentCount; ++i) views[i] = info->pColorAttachments[i].imageView;
  if (hasDepth(info)) views[info->colorAttachmentCount] = info->pDepthAttachment->imageView;
  return uint8_t(n);
}

void VFramebufferMap::renderPassInfo(const VkRenderingInfo* info, const VkPipelineRenderingCreateInfo* fmt,
                                     RenderPassInfo& out) {
  const RenderPassDesc d = describe(info, fmt);
  for (uint32_t i = 0; i < d.numAttachments; ++i) {
    // The index reaches colorAttachmentCount only if there is a depth attachment; without one the
    // loop ends before it.
    const bool depth                     = i == info->colorAttachmentCount;
    const VkRenderingAttachmentInfo& src = depth ? *info->pDepthAttachment : info->pColorAttachments[i];
    VkAttachmentDescription& a           = out.attachments[i];
    a.flags                              = 0;
    a.format                             = d.attachmentFormats[i];
    a.samples                            = VK_SAMPLE_COUNT_1_BIT;
    a.loadOp                             = d.loadOp[i];
    a.storeOp                            = d.storeOp[i];
    a.stencilLoadOp                      = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    a.stencilStoreOp                     = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // Only a loaded attachment has contents worth keeping on the way in.
    a.initialLayout = d.loadOp[i] == VK_ATTACHMENT_LOAD_OP_LOAD ? src.imageLayout : VK_IMAGE_LAYOUT_UNDEFINED;
    a.finalLayout   = src.imageLayout;
    if (depth)
      out.depth = {i, src.imageLayout};
    else
      out.colour[i] = {i, src.imageLayout};
  }
  out.subpass                         = {};
  out.subpass.pipelineBindPoint       = VK_PIPELINE_BIND_POINT_GRAPHICS;
  out.subpass.colorAttachmentCount    = info->colorAttachmentCount;
  out.subpass.pColorAttachments       = info->colorAttachmentCount > 0 ? out.colour : nullptr;
  out.subpass.pDepthStencilAttachment = hasDepth(info) ? &out.depth : nullptr;

  out.info                 = {};
  out.info.sType           = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
  out.info.attachmentCount = d.numAttachments;
  out.info.pAttachments    = out.attachments;
  out.info.subpassCount    = 1;
  out.info.pSubpasses      = &out.subpass;
  out.info.dependencyCount = 0;
}

VkRenderPass VFramebufferMap::mkRenderPass(const VkRenderingInfo* info,
                                           const VkPipelineRenderingCreateInfo* fmt) {
  RenderPassInfo ri;
  renderPassInfo(info, fmt, ri);
  if (takeFault(faults.renderPassFailures)) vkThrow(VK_ERROR_OUT_OF_DEVICE_MEMORY);
  VkRenderPass ret = VK_NULL_HANDLE;
  vkAssert(vkCreateRenderPass(dev.device.impl, &ri.info, nullptr, &ret));
  return ret;
}

VkFramebuffer VFramebufferMap::mkFramebuffer(const VkImageView* views, uint8_t count, VkExtent2D extent,
                                             VkRenderPass renderPass) {
  VkFramebufferCreateInfo ci{};
  ci.sType           = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
  ci.renderPass      = renderPass;
  ci.attachmentCount = count;
  ci.pAttachments    = views;
  ci.width           = extent.width;
  ci.height          = extent.height;
  ci.layers          = 1;
  if (takeFault(faults.framebufferFailures)) vkThrow(VK_ERROR_OUT_OF_DEVICE_MEMORY);
  VkFramebuffer ret = VK_NULL_HANDLE;
  vkAssert(vkCreateFramebuffer(dev.device.impl, &ci, nullptr, &ret));
  return ret;
}

VFramebufferMap::Fbo VFramebufferMap::mkFbo(const VkRenderingInfo* info,
                                            const VkPipelineRenderingCreateInfo* fmt,
                                            const VkImageView* views, uint8_t count) {
  Fbo ret;
  // If the framebuffer fails after this, the render pass stays in its own cache and the next
  // attempt finds it there.
  ret.pass = findRenderpass(info, fmt);
  ret.fbo  = mkFramebuffer(views, count, info->renderArea.extent, ret.pass->pass);
  std::copy(views, views + count, ret.view);
  ret.descSize = count;
  return ret;
}

std::shared_ptr<VFramebufferMap::Fbo> VFramebufferMap::find(const VkRenderingInfo* info,
                                                            const VkPipelineRenderingCreateInfo* fmt) {
  VkImageView views[MaxAttachments] = {};
  const uint8_t count               = collectViews(info, views);
  const RenderPassDesc desc         = describe(info, fmt);

  // Held across the creation too; the render-pass lock is only ever taken inside this one.
  std::lock_guard<std::mutex> guard(syncFbo);
  for (auto& f : val)
    if (f->isSame(views, count, desc)) return f;
  auto entry = std::make_shared<Fbo>();
  // The empty entry goes in before anything is built: should the list fail to grow, no Vulkan
  // handle exists yet that could leak. The lock hides the unfinished entry from other threads.
  val.push_back(entry);
  try {
    *entry = mkFbo(info, fmt, views, count);
  } catch (...) {
    dropEntry(val, entry);
    throw;
  }
  return entry;
}

std::shared_ptr<VFramebufferMap::RenderPass> VFramebufferMap::findRenderpass(
    const VkRenderingInfo* info, const VkPipelineRenderingCreateInfo* fmt) {
  const RenderPassDesc desc = describe(info, fmt);
  // The lock covers search and creation, so two threads asking for the same key cannot both build
  // it.
  std::lock_guard<std::mutex> guard(syncRp);
  for (auto& r : rp)
    if (r->isSame(desc)) return r;
  auto entry = std::make_shared<RenderPass>();
  rp.push_back(entry);
  try {
    entry->pass = mkRenderPass(info, fmt);
    entry->desc = desc;
  } catch (...) {
    dropEntry(rp, entry);
    throw;
  }
  return entry;
}

void VFramebufferMap::notifyDestroy(VkImageView view) {
  std::lock_guard<std::mutex> guard(syncFbo);
  for (size_t i = 0; i < val.size();) {
    if (!val[i]->hasImg(view)) {
      ++i;
      continue;
    }
    vkDestroyFramebuffer(dev.device.impl, val[i]->fbo, nullptr);
    // Callers may still hold this entry, so they see a null handle rather than a destroyed one.
    val[i]->fbo = VK_NULL_HANDLE;
    // The last entry fills the gap and i stays put, so that entry is checked next: with a hit at 0
    // of 3, entry 2 moves to 0 and is looked at before entry 1.
    val[i]      = std::move(val.back());
    val.pop_back();
  }
}

size_t VFramebufferMap::framebufferCount() {
  std::lock_guard<std::mutex> guard(syncFbo);
  return val.size();
}

size_t VFramebufferMap::renderPassCount() {
  std::lock_guard<std::mutex> guard(syncRp);
  return rp.size();
}

}  // namespace Vantor::Detail
