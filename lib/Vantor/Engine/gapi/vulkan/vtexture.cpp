/*
 * Manages a Vulkan image together with its views. The default view spans all mips; other mixes of
 * swizzle, mip and dimension are made on first request by view() and cached in extViews. A
 * non-null alloc marks ownership: moves hand it over, and the destructor returns the image only
 * when it is set. The render-target variant also reports its views to the framebuffer cache before
 * they go.
 */
#include "vtexture.h"

#include "vdevice.h"

#include <mutex>
#include <utility>

namespace Vantor::Detail {

namespace {
VkComponentSwizzle swizzle(ComponentSwizzle s) {
  switch (s) {
    case ComponentSwizzle::R:
      return VK_COMPONENT_SWIZZLE_R;
    case ComponentSwizzle::G:
      return VK_COMPONENT_SWIZZLE_G;
    case ComponentSwizzle::B:
      return VK_COMPONENT_SWIZZLE_B;
    case ComponentSwizzle::A:
      return VK_COMPONENT_SWIZZLE_A;
    default:
      return VK_COMPONENT_SWIZZLE_IDENTITY;
  }
}

VkImageAspectFlags aspect(VkFormat f) {
  // The depth formats are contiguous in Vulkan's enum, so a range test is enough. A combined
  // format such as D24_UNORM_S8_UINT yields the depth bit alone, because a sampled view may name
  // only one of the two aspects.
  if (f >= VK_FORMAT_D16_UNORM && f <= VK_FORMAT_D32_SFLOAT_S8_UINT) return VK_IMAGE_ASPECT_DEPTH_BIT;
  return VK_IMAGE_ASPECT_COLOR_BIT;
}
}  // namespace

VTexture::VTexture(VTexture&& other) noexcept
    : impl(other.impl),
      imgView(other.imgView),
      format(other.format),
      nonUniqId(other.nonUniqId),
      mipCnt(other.mipCnt),
      alloc(other.alloc),
      page(other.page),
      isStorageImage(other.isStorageImage),
      is3D(other.is3D),
      isFilterable(other.isFilterable),
      extViews(std::move(other.extViews)) {
  // Without a null alloc here, the source's destructor would free the image that now belongs to
  // this object. The lock syncViews is not moved, so neither object may be in use by view() during
  // a move.
  other.impl           = VK_NULL_HANDLE;
  other.imgView        = VK_NULL_HANDLE;
  other.alloc          = nullptr;
  other.page           = {};
  other.mipCnt         = 1;
  other.isStorageImage = false;
  other.is3D           = false;
  other.isFilterable   = false;
  other.extViews.clear();
}

// Swapping hands the old image to `other`, whose destructor frees it later, not at the assignment.
VTexture& VTexture::operator=(VTexture&& other) noexcept {
  std::swap(impl, other.impl);
  std::swap(imgView, other.imgView);
  std::swap(format, other.format);
  std::swap(nonUniqId, other.nonUniqId);
  std::swap(mipCnt, other.mipCnt);
  std::swap(alloc, other.alloc);
  std::swap(page, other.page);
  std::swap(isStorageImage, other.isStorageImage);
  std::swap(is3D, other.is3D);
  std::swap(isFilterable, other.isFilterable);
  std::swap(extViews, other.extViews);
  return *this;
}

VTexture::~VTexture() {
  if (alloc != nullptr) alloc->free(*this);
}

void VTexture::createView(VkImageView& out, VkDevice device, VkFormat f, const ComponentMapping* cmap,
                          uint32_t mip, bool view3D) {
  VkImageViewCreateInfo info{};
  info.sType    = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
  info.image    = impl;
  info.viewType = view3D ? VK_IMAGE_VIEW_TYPE_3D : VK_IMAGE_VIEW_TYPE_2D;
  info.format   = f;
  if (cmap != nullptr) {
    info.components.r = swizzle(cmap->r);
    info.components.g = swizzle(cmap->g);
    info.components.b = swizzle(cmap->b);
    info.components.a = swizzle(cmap->a);
  }
  info.subresourceRange.aspectMask     = aspect(f);
  info.subresourceRange.baseMipLevel   = mip == AbstractGraphicsApi::AllMips ? 0 : mip;
  // With mipCnt 5, AllMips covers base 0 and count 5, while mip 2 covers base 2 and count 1.
  info.subresourceRange.levelCount     = mip == AbstractGraphicsApi::AllMips ? mipCnt : 1;
  info.subresourceRange.baseArrayLayer = 0;
  info.subresourceRange.layerCount     = 1;
  vkAssert(vkCreateImageView(device, &info, nullptr, &out));
}

void VTexture::createViews(VkDevice device) {
  createView(imgView, device, format, nullptr, AbstractGraphicsApi::AllMips, is3D);
}

void VTexture::destroyViews(VkDevice device) {
  vkDestroyImageView(device, imgView, nullptr);
  imgView = VK_NULL_HANDLE;
  for (auto& v : extViews) vkDestroyImageView(device, v.v, nullptr);
  extViews.clear();
}

VkImageView VTexture::view(const ComponentMapping& m, uint32_t mip, bool view3D) {
  if (m == ComponentMapping() && (mip == AbstractGraphicsApi::AllMips || mipCnt == 1) && view3D == is3D)
    return imgView;
  // The lock spans both search and insertion, so two threads asking for the same view cannot each
  // create one.
  std::lock_guard<SpinLock> guard(syncViews);
  for (auto& v : extViews)
    if (v.m == m && v.mip == mip && v.is3D == view3D) return v.v;
  View v;
  v.m          = m;
  v.mip        = mip;
  v.is3D       = view3D;
  VkDevice dev = alloc->device()->device.impl;
  createView(v.v, dev, format, &m, mip, view3D);
  try {
    // Until the push succeeds nothing owns the new view, so a failed allocation has to destroy it
    // here.
    extViews.push_back(v);
  } catch (...) {
    vkDestroyImageView(dev, v.v, nullptr);
    throw;
  }
  return v.v;
}

VTextureWithFbo::~VTextureWithFbo() {
  if (alloc == nullptr) return;
  VDevice& dev = *alloc->device();
  // This runs before the base destructor releases the image, so the cache sees handles that are
  // still valid.
  if (dev.props.hasDynRendering) return;
  if (imgView != VK_NULL_HANDLE) dev.fboMap.notifyDestroy(imgView);
  for (auto& v : extViews) dev.fboMap.notifyDestroy(v.v);
}

}  // namespace Vantor::Detail
