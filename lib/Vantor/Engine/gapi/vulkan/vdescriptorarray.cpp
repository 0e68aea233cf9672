/*
 * Writes a list of textures or buffers into a descriptor set with a pool of its own. Each
 * constructor rounds the element count up to a capacity, takes the bindless layout for that
 * capacity, has alloc create pool and set, and lets populate write the elements in a single
 * update. The count kept for size is the requested one, not the rounded one.
 */
#include "vdescriptorarray.h"

#include "vbuffer.h"
#include "vdescriptorcalls.h"
#include "vdescriptortype.h"
#include "vdevice.h"
#include "vkassert.h"
#include "vpushdescriptor.h"
#include "vstruct.h"
#include "vtexture.h"

#include <array>
#include <memory>

namespace Vantor::Detail {

namespace {
using R = ShaderReflection;

// Element records on the stack for small arrays, on the heap from 16 on.
template <class T>
class Elements {
 public:
  explicit Elements(size_t n) {
    // With 15 elements ptr keeps pointing into local; 16 or more move it to the heap. Because ptr
    // may point into the object itself, an instance has to stay where it was built.
    if (n >= local.size()) {
      heap = std::make_unique<T[]>(n);
      ptr  = heap.get();
    }
  }
  T& operator[](size_t i) { return ptr[i]; }
  T* data() { return ptr; }

 private:
  std::array<T, 16> local{};
  T* ptr = local.data();
  std::unique_ptr<T[]> heap;
};
}  // namespace

VDescriptorArray::VDescriptorArray(VDevice& d, AbstractGraphicsApi::Texture** tex, size_t n,
                                   uint32_t mipLevel, const Sampler& smp)
    : dev(d), cnt(n) {
  const uint32_t capacity = d.roundUpDescriptorCount(R::Texture, n);
  alloc(d.bindlessArrayLayout(R::Texture, capacity), d, R::Texture, capacity);
  try {
    populate(d, tex, n, mipLevel, &smp);
  } catch (...) {
    // A constructor that throws never reaches the destructor, so the pool made by alloc has to be
    // destroyed here.
    release();
    throw;
  }
}

VDescriptorArray::VDescriptorArray(VDevice& d, AbstractGraphicsApi::Texture** tex, size_t n,
                                   uint32_t mipLevel)
    : dev(d), cnt(n) {
  const uint32_t capacity = d.roundUpDescriptorCount(R::Image, n);
  alloc(d.bindlessArrayLayout(R::Image, capacity), d, R::Image, capacity);
  try {
    populate(d, tex, n, mipLevel, nullptr);
  } catch (...) {
    release();
    throw;
  }
}

VDescriptorArray::VDescriptorArray(VDevice& d, AbstractGraphicsApi::Buffer** buf, size_t n) : dev(d), cnt(n) {
  const uint32_t capacity = d.roundUpDescriptorCount(R::SsboRW, n);
  alloc(d.bindlessArrayLayout(R::SsboRW, capacity), d, R::SsboRW, capacity);
  try {
    populate(d, buf, n);
  } catch (...) {
    release();
    throw;
  }
}

VDescriptorArray::~VDescriptorArray() {
  // dev.bindless is told while the set still exists, before its pool goes.
  dev.bindless.notifyDestroy(this);
  release();
}

void VDescriptorArray::release() {
  // Destroying the pool frees its set too, so dset is only cleared. With a null pool the call does
  // nothing, so it can be repeated.
  if (pool != VK_NULL_HANDLE) dev.descriptorCalls->destroyPool(dev.device.impl, pool);
  pool = VK_NULL_HANDLE;
  dset = VK_NULL_HANDLE;
}

void VDescriptorArray::alloc(VkDescriptorSetLayout lay, VDevice& d, R::Class cls, size_t count) {
  const VkDescriptorPoolSize size = {descriptorType(cls), uint32_t(count)};
  auto info          = vkStruct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
  // Vulkan allocates sets with an update-after-bind layout only from pools that carry this flag.
  info.flags         = VK_DESCRIPTOR_POOL_CREATE_UPDATE_AFTER_BIND_BIT;
  info.maxSets       = 1;
  info.poolSizeCount = 1;
  info.pPoolSizes    = &size;
  vkAssert(d.descriptorCalls->createPool(d.device.impl, info, pool));

  auto ainfo = vkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
  ainfo.descriptorPool     = pool;
  ainfo.descriptorSetCount = 1;
  ainfo.pSetLayouts        = &lay;
  const VkResult r         = d.descriptorCalls->allocateSet(d.device.impl, ainfo, dset);
  // alloc runs before the constructor's try block, so a failed allocation has to give the pool
  // back itself.
  if (r != VK_SUCCESS) {
    release();
    vkThrow(r);
  }
}

void VDescriptorArray::populate(VDevice& d, AbstractGraphicsApi::Texture** tex, size_t count,
                                uint32_t mipLevel, const Sampler* smp) {
  if (count == 0) return;
  Elements<VkDescriptorImageInfo> img(count);
  for (size_t i = 0; i < count; ++i) {
    auto* t = static_cast<VTexture*>(tex[i]);
    if (t == nullptr) {
      // A null texture keeps its slot with a null view, so the elements after it hold their
      // indices.
      img[i] = {smp != nullptr ? d.allocator.updateSampler(*smp) : VK_NULL_HANDLE, VK_NULL_HANDLE,
                VK_IMAGE_LAYOUT_UNDEFINED};
      continue;
    }
    // The ids of the elements are merged into one mask that stands for the whole array.
    nonUniqId |= t->nonUniqId;
    // The sampler is picked per texture, since samplerFor also takes whether that texture can be
    // filtered.
    const VkSampler s = smp != nullptr
                            ? d.allocator.updateSampler(VPushDescriptor::samplerFor(*smp, t->isFilterable))
                            : VK_NULL_HANDLE;
    img[i]            = {s, t->view(ComponentMapping(), mipLevel, false),
                         VPushDescriptor::imageLayout(t->format, t->isStorageImage)};
  }
  auto wx            = vkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
  wx.dstSet          = dset;
  wx.dstBinding      = 0;
  wx.dstArrayElement = 0;
  wx.descriptorCount = uint32_t(count);
  wx.descriptorType =
      smp != nullptr ? VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER : VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
  wx.pImageInfo = img.data();
  d.descriptorCalls->updateSets(d.device.impl, 1, &wx, 0, nullptr);
}

void VDescriptorArray::populate(VDevice& d, AbstractGraphicsApi::Buffer** buf, size_t count) {
  // Vulkan requires a write to cover at least one descriptor, so the set of an empty array stays
  // unwritten.
  if (count == 0) return;
  Elements<VkDescriptorBufferInfo> info(count);
  for (size_t i = 0; i < count; ++i) {
    auto* b = static_cast<VBuffer*>(buf[i]);
    if (b != nullptr) {
      nonUniqId |= b->nonUniqId;
      info[i] = {b->impl, 0, VK_WHOLE_SIZE};
    } else if (d.props.hasRobustness2) {
      // The robustness2 extension brings null descriptors; Vulkan wants them with offset 0 and
      // VK_WHOLE_SIZE.
      info[i] = {VK_NULL_HANDLE, 0, VK_WHOLE_SIZE};
    } else {
      // Without null descriptors the slot needs a real buffer, so the device's shared placeholder
      // fills it.
      info[i] = {d.dummySsbo().impl, 0, VK_WHOLE_SIZE};
    }
  }
  auto wx            = vkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
  wx.dstSet          = dset;
  wx.dstBinding      = 0;
  wx.dstArrayElement = 0;
  wx.descriptorCount = uint32_t(count);
  wx.descriptorType  = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
  wx.pBufferInfo     = info.data();
  d.descriptorCalls->updateSets(d.device.impl, 1, &wx, 0, nullptr);
}

}  // namespace Vantor::Detail
