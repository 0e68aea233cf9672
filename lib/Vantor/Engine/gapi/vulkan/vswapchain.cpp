#include "vswapchain.h"

#include "vdevice.h"
#include "vkassert.h"
#include "vstruct.h"

#include "vframebuffermap.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/exceptions/exception.h>

#include <sched.h>

#include <system_error>
#include <utility>

namespace Vantor::Detail {

namespace {

constexpr uint64_t kNoTimeout = UINT64_MAX;

[[noreturn]] void noDevice() {
  throw std::system_error(GraphicsErrc::NoDevice);
}

}  // namespace

VSwapchain::FenceList::FenceList(VkDevice d, uint32_t count) : data(std::make_unique<VkFence[]>(count)) {
  VkFenceCreateInfo info = vkStruct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
  info.flags             = VK_FENCE_CREATE_SIGNALED_BIT;
  for (uint32_t i = 0; i < count; ++i) {
    const VkResult r = vkCreateFence(d, &info, nullptr, &data[i]);
    if (r != VK_SUCCESS) {
      for (uint32_t k = 0; k < i; ++k) vkDestroyFence(d, data[k], nullptr);
      vkThrow(r);
    }
  }
  dev  = d;
  size = count;
}

VSwapchain::FenceList::FenceList(FenceList&& other) noexcept {
  *this = std::move(other);
}

VSwapchain::FenceList& VSwapchain::FenceList::operator=(FenceList&& other) noexcept {
  std::swap(dev, other.dev);
  std::swap(data, other.data);
  std::swap(size, other.size);
  return *this;
}

VSwapchain::FenceList::~FenceList() {
  for (uint32_t i = 0; i < size; ++i)
    if (data[i] != VK_NULL_HANDLE) vkDestroyFence(dev, data[i], nullptr);
}

VkResult VSwapchain::FenceList::waitAll() {
  // An entry is null only after re-creating it failed; there is nothing to wait for there.
  std::vector<VkFence> live;
  live.reserve(size);
  for (uint32_t i = 0; i < size; ++i)
    if (data[i] != VK_NULL_HANDLE) live.push_back(data[i]);
  if (live.empty()) return VK_SUCCESS;
  return vkWaitForFences(dev, uint32_t(live.size()), live.data(), VK_TRUE, kNoTimeout);
}

VSwapchain::SemaphoreList::SemaphoreList(VkDevice d, uint32_t count)
    : data(std::make_unique<VkSemaphore[]>(count)) {
  VkSemaphoreCreateInfo info = vkStruct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
  for (uint32_t i = 0; i < count; ++i) {
    const VkResult r = vkCreateSemaphore(d, &info, nullptr, &data[i]);
    if (r != VK_SUCCESS) {
      for (uint32_t k = 0; k < i; ++k) vkDestroySemaphore(d, data[k], nullptr);
      vkThrow(r);
    }
  }
  dev  = d;
  size = count;
}

VSwapchain::SemaphoreList::SemaphoreList(SemaphoreList&& other) noexcept {
  *this = std::move(other);
}

VSwapchain::SemaphoreList& VSwapchain::SemaphoreList::operator=(SemaphoreList&& other) noexcept {
  std::swap(dev, other.dev);
  std::swap(data, other.data);
  std::swap(size, other.size);
  return *this;
}

VSwapchain::SemaphoreList::~SemaphoreList() {
  for (uint32_t i = 0; i < size; ++i)
    if (data[i] != VK_NULL_HANDLE) vkDestroySemaphore(dev, data[i], nullptr);
}

VSwapchain::VSwapchain(VDevice& dev, SystemApi::Window* window, ClientArea area)
    : device(dev), hwnd(window), clientArea(area) {
  // Framebuffers the render-pass emulation made over our views must go with the views.
  map     = &dev.fboMap;
  surface = createSurface(dev.instance, window);
  try {
    createSwapchain();
  } catch (...) {
    if (surface != VK_NULL_HANDLE) vkDestroySurfaceKHR(dev.instance, surface, nullptr);
    throw;
  }
}

VSwapchain::~VSwapchain() {
  cleanupSwapchain();
  idlePool = VCommandPool();
  if (surface != VK_NULL_HANDLE) vkDestroySurfaceKHR(device.instance, surface, nullptr);
}

void VSwapchain::reset() {
  cleanupSwapchain();
  createSwapchain();
}

VSwapchain::Sync* VSwapchain::findSync(uint32_t imgId) {
  for (auto& s : sync)
    if (s.state != S_Idle && s.imgId == imgId) return &s;
  return nullptr;
}

void VSwapchain::createSwapchain() {
  if (surface == VK_NULL_HANDLE) return;
  for (uint32_t attempt = 0;; ++attempt) {
    const Rect client = clientArea(hwnd);
    // A minimised window: no images until a reset after it is shown again.
    if (client.w <= 0 || client.h <= 0) return;
    VkResult r = VK_SUCCESS;
    try {
      // Asked before the surface's properties: those may only be queried for a surface the GPU
      // supports (and a window the server has lost is supported by none).
      checkSurfaceSupport();
      const auto support = VDevice::querySwapChainSupport(device.physicalDevice, surface);
      r                  = createSwapchain(support, client, chooseImageCount(support.capabilities));
    } catch (...) {
      cleanupSwapchain();
      throw;
    }
    if (r != VK_ERROR_OUT_OF_DATE_KHR && r != VK_SUBOPTIMAL_KHR) return;
    if (attempt + 1 >= MaxBuildAttempts) {
      // A surface that keeps changing: a suboptimal swapchain still presents, an out-of-date one
      // cannot, and the caller's next present asks for a reset.
      if (r == VK_ERROR_OUT_OF_DATE_KHR) cleanupSwapchain();
      return;
    }
    cleanupSwapchain();
    if (attempt > 0) sched_yield();
  }
}

void VSwapchain::checkSurfaceSupport() const {
  if (device.presentQueue == nullptr || device.graphicsQueue == nullptr) noDevice();
  VkBool32 supported = VK_FALSE;
  if (vkGetPhysicalDeviceSurfaceSupportKHR(device.physicalDevice, device.presentQueue->family, surface,
                                           &supported) != VK_SUCCESS ||
      supported == VK_FALSE)
    noDevice();
}

VkResult VSwapchain::createSwapchain(const SwapChainSupport& support, const Rect& client, uint32_t imgCount) {
  const VkExtent2D extent = chooseExtent(support.capabilities, uint32_t(client.w), uint32_t(client.h));
  // Some surfaces report a zero size while minimised; no swapchain can be made for that.
  if (extent.width == 0 || extent.height == 0) return VK_SUCCESS;

  const VkSurfaceFormatKHR fmt = chooseSurfaceFormat(support.formats);
  const Sharing share          = chooseSharing(device.graphicsQueue->family, device.presentQueue->family,
                                               device.graphicsQueue == device.presentQueue);

  VkSwapchainCreateInfoKHR info =
      vkStruct<VkSwapchainCreateInfoKHR>(VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR);
  info.surface               = surface;
  info.minImageCount         = imgCount;
  info.imageFormat           = fmt.format;
  info.imageColorSpace       = fmt.colorSpace;
  info.imageExtent           = extent;
  info.imageArrayLayers      = 1;
  info.imageUsage            = chooseUsage(support.capabilities);
  info.imageSharingMode      = share.mode;
  info.queueFamilyIndexCount = share.familyCount;
  info.pQueueFamilyIndices   = share.familyCount > 0 ? share.families : nullptr;
  info.preTransform          = support.capabilities.currentTransform;
  info.compositeAlpha        = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
  info.presentMode           = choosePresentMode(support.presentModes);
  info.clipped               = VK_TRUE;
  info.oldSwapchain          = VK_NULL_HANDLE;
  if (vkCreateSwapchainKHR(device.device.impl, &info, nullptr, &swapChain) != VK_SUCCESS) {
    swapChain = VK_NULL_HANDLE;
    noDevice();
  }

  swapChainExtent      = extent;
  swapChainImageFormat = fmt.format;
  createImageViews();

  // The driver may hand out more images than asked for; every list follows what it gave.
  const uint32_t n = uint32_t(images.size());
  if (frameId >= n) frameId = 0;
  sync.assign(n, Sync{});
  VkDevice dev = device.device.impl;
  aquireFence  = FenceList(dev, n);
  presentFence = FenceList(dev, n);
  presentSem   = SemaphoreList(dev, n);
  aquireSem    = SemaphoreList(dev, n);
  idleCmd.assign(n, VK_NULL_HANDLE);
  return implAcquireNextImage();
}

void VSwapchain::createImageViews() {
  VkDevice dev   = device.device.impl;
  uint32_t count = 0;
  if (vkGetSwapchainImagesKHR(dev, swapChain, &count, nullptr) != VK_SUCCESS) noDevice();
  images.resize(count);
  if (count > 0 && vkGetSwapchainImagesKHR(dev, swapChain, &count, images.data()) != VK_SUCCESS) {
    images.clear();
    noDevice();
  }
  images.resize(count);
  views.reserve(count);
  for (VkImage img : images) {
    VkImageViewCreateInfo info = vkStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    info.image                 = img;
    info.viewType              = VK_IMAGE_VIEW_TYPE_2D;
    info.format                = swapChainImageFormat;
    info.components            = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                                  VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY};
    info.subresourceRange      = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkImageView view           = VK_NULL_HANDLE;
    if (vkCreateImageView(dev, &info, nullptr, &view) != VK_SUCCESS) noDevice();
    views.push_back(view);
  }
}

void VSwapchain::cleanupSwapchain() noexcept {
  VkDevice dev = device.device.impl;
  // Failures here (a lost device) leave nothing to wait for; the next frame reports them.
  if (aquireFence.size > 0) aquireFence.waitAll();
  // The present-time submissions run on the graphics queue, which may not be the present queue.
  if (presentFence.size > 0) presentFence.waitAll();
  try {
    if (device.presentQueue != nullptr) device.presentQueue->waitIdle();
  } catch (...) {
  }
  for (auto& c : idleCmd)
    if (c != VK_NULL_HANDLE) vkFreeCommandBuffers(dev, idlePool.impl, 1, &c);
  idleCmd.clear();
  aquireFence  = FenceList();
  presentFence = FenceList();
  aquireSem    = SemaphoreList();
  presentSem   = SemaphoreList();
  for (VkImageView v : views) {
    if (map != nullptr) map->notifyDestroy(v);
    vkDestroyImageView(dev, v, nullptr);
  }
  views.clear();
  sync.clear();
  images.clear();
  if (swapChain != VK_NULL_HANDLE) vkDestroySwapchainKHR(dev, swapChain, nullptr);
  swapChain            = VK_NULL_HANDLE;
  swapChainImageFormat = VK_FORMAT_UNDEFINED;
  swapChainExtent      = {0, 0};
}

VkFence VSwapchain::signalledFence() {
  VkFenceCreateInfo info = vkStruct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
  info.flags             = VK_FENCE_CREATE_SIGNALED_BIT;
  VkFence f              = VK_NULL_HANDLE;
  vkAssert(vkCreateFence(device.device.impl, &info, nullptr, &f));
  return f;
}

VkResult VSwapchain::implAcquireNextImage() {
  const uint32_t f = frameId;
  VkDevice dev     = device.device.impl;
  vkAssert(vkWaitForFences(dev, 1, &aquireFence[f], VK_TRUE, kNoTimeout));
  vkAssert(vkResetFences(dev, 1, &aquireFence[f]));
  // The slot's last present-time submission; the fence is reset only when the next one is sent, so
  // a failed acquisition leaves it signalled.
  vkAssert(vkWaitForFences(dev, 1, &presentFence[f], VK_TRUE, kNoTimeout));

  uint32_t id      = 0;
  const VkResult r = vkAcquireNextImageKHR(dev, swapChain, kNoTimeout, aquireSem[f], aquireFence[f], &id);
  if (r == VK_SUCCESS || r == VK_SUBOPTIMAL_KHR) {
    imgIndex = id;
    sync[f]  = Sync{S_Pending, id, aquireSem[f]};
    return r;
  }
  // A failed acquisition signals nothing: the slot gets a signalled fence so no later wait hangs.
  vkDestroyFence(dev, aquireFence[f], nullptr);
  aquireFence[f] = VK_NULL_HANDLE;
  aquireFence[f] = signalledFence();
  if (r == VK_ERROR_OUT_OF_DATE_KHR) return r;
  vkThrow(r);
}

VkCommandBuffer VSwapchain::idleTransition(uint32_t image) {
  if (idleCmd[image] != VK_NULL_HANDLE) return idleCmd[image];
  if (idlePool.impl == VK_NULL_HANDLE) idlePool = VCommandPool(device, 0);
  VkDevice dev = device.device.impl;

  VkCommandBufferAllocateInfo alloc =
      vkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
  alloc.commandPool        = idlePool.impl;
  alloc.level              = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  alloc.commandBufferCount = 1;
  VkCommandBuffer cmd      = VK_NULL_HANDLE;
  vkAssert(vkAllocateCommandBuffers(dev, &alloc, &cmd));

  VkCommandBufferBeginInfo begin =
      vkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
  // The same image may come round again before its last idle frame has left the queue.
  begin.flags = VK_COMMAND_BUFFER_USAGE_SIMULTANEOUS_USE_BIT;
  VkResult r  = vkBeginCommandBuffer(cmd, &begin);
  if (r == VK_SUCCESS) {
    VkImageMemoryBarrier b = vkStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    b.oldLayout            = VK_IMAGE_LAYOUT_UNDEFINED;
    b.newLayout            = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    b.srcQueueFamilyIndex  = VK_QUEUE_FAMILY_IGNORED;
    b.dstQueueFamilyIndex  = VK_QUEUE_FAMILY_IGNORED;
    b.image                = images[image];
    b.subresourceRange     = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    // From the stage the acquisition is waited at, so the transition follows the acquisition.
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                         VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0, nullptr, 0, nullptr, 1, &b);
    r = vkEndCommandBuffer(cmd);
  }
  if (r != VK_SUCCESS) {
    vkFreeCommandBuffers(dev, idlePool.impl, 1, &cmd);
    vkThrow(r);
  }
  idleCmd[image] = cmd;
  return cmd;
}

void VSwapchain::present() {
  // Without images, or without an acquired one after a failed acquisition, only a reset helps.
  if (views.empty()) throw SwapchainSuboptimal();
  const uint32_t f = frameId;
  const uint32_t i = imgIndex;
  Sync& s          = sync[f];
  if (s.state == S_Idle) throw SwapchainSuboptimal();

  VkDevice dev                    = device.device.impl;
  const VkPipelineStageFlags wait = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
  VkSubmitInfo sub                = vkStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
  sub.signalSemaphoreCount        = 1;
  sub.pSignalSemaphores           = &presentSem[i];
  VkCommandBuffer idle            = VK_NULL_HANDLE;
  if (s.state == S_Pending) {
    // Nothing was drawn: this submission takes the acquisition itself and puts the image into the
    // layout presentation needs; otherwise the acquisition would stay pending and the present wait
    // for a signal that never comes.
    idle                   = idleTransition(i);
    sub.waitSemaphoreCount = 1;
    sub.pWaitSemaphores    = &aquireSem[f];
    sub.pWaitDstStageMask  = &wait;
    sub.commandBufferCount = 1;
    sub.pCommandBuffers    = &idle;
  }
  // Queued after every command buffer of the frame, so it signals when their work is done.
  vkAssert(vkResetFences(dev, 1, &presentFence[f]));
  try {
    device.graphicsQueue->submit(1, &sub, presentFence[f]);
  } catch (...) {
    vkDestroyFence(dev, presentFence[f], nullptr);
    presentFence[f] = VK_NULL_HANDLE;
    presentFence[f] = signalledFence();
    throw;
  }

  frameId = (f + 1) % uint32_t(sync.size());
  s       = Sync{};

  VkPresentInfoKHR info   = vkStruct<VkPresentInfoKHR>(VK_STRUCTURE_TYPE_PRESENT_INFO_KHR);
  info.waitSemaphoreCount = 1;
  info.pWaitSemaphores    = &presentSem[i];
  info.swapchainCount     = 1;
  info.pSwapchains        = &swapChain;
  info.pImageIndices      = &i;
  VkResult r              = device.presentQueue->present(info);
  if (r == VK_ERROR_OUT_OF_DATE_KHR || r == VK_SUBOPTIMAL_KHR) throw SwapchainSuboptimal();
  vkAssert(r);

  r = implAcquireNextImage();
  if (r == VK_ERROR_OUT_OF_DATE_KHR || r == VK_SUBOPTIMAL_KHR) throw SwapchainSuboptimal();
}

}  // namespace Vantor::Detail
