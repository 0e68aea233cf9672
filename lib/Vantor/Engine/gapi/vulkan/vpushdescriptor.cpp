/*
 * Turns a draw's bound resources into a freshly written descriptor set. Each active binding is
 * first translated into a Vulkan write, then a set is allocated from the newest pool and all
 * writes are applied to it at once. Pools come from the device's pool cache, pile up here as they
 * fill, and go back together on reset, which ends the life of every set handed out since the last
 * one.
 */
#include "vpushdescriptor.h"

#include "vbuffer.h"
#include "vdescriptorcalls.h"
#include "vdescriptortype.h"
#include "vdevice.h"
#include "vkassert.h"
#include "vstruct.h"
#include "vtexture.h"
#include "vtopaccelerationstructure.h"

#include <Vantor/exceptions/errors.h>

#include <new>
#include <system_error>

namespace Vantor::Detail {

namespace {
using R = ShaderReflection;

// Relies on Vulkan numbering its depth and stencil formats without gaps, from 124 to 130.
bool isDepth(VkFormat f) {
  return f >= VK_FORMAT_D16_UNORM && f <= VK_FORMAT_D32_SFLOAT_S8_UINT;
}

bool isPoolExhausted(VkResult r) {
  return r == VK_ERROR_OUT_OF_POOL_MEMORY || r == VK_ERROR_FRAGMENTED_POOL;
}

VTexture& textureOf(AbstractGraphicsApi::NoCopy* data) {
  // A draw whose shader reads an image nobody bound would read through a null pointer.
  if (data == nullptr) throw std::system_error(GraphicsErrc::InvalidTexture);
  return *static_cast<VTexture*>(data);
}
}  // namespace

VPushDescriptor::VPushDescriptor(VDevice& d) : dev(d) {}

VPushDescriptor::~VPushDescriptor() {
  reset();
}

// Depth is tested first, so a depth format gets the read-only depth layout even when the storage
// flag is set.
VkImageLayout VPushDescriptor::imageLayout(VkFormat format, bool storageImage) {
  if (isDepth(format)) return VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
  if (storageImage) return VK_IMAGE_LAYOUT_GENERAL;
  return VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
}

// Vulkan does not allow linear filtering on formats that lack support for it, so such textures
// fall back to nearest on all three filters, without anisotropy. Address modes and the rest of the
// sampler are kept.
Sampler VPushDescriptor::samplerFor(const Sampler& smp, bool filterable) {
  if (filterable) return smp;
  Sampler s     = smp;
  s.minFilter   = Filter::Nearest;
  s.magFilter   = Filter::Nearest;
  s.mipFilter   = Filter::Nearest;
  s.anisotropic = false;
  return s;
}

// Fills wx with pointers into info, so info must stay in place until the descriptor update has
// run. The offset counts bytes for buffers but selects a mip level for images. A descriptorCount
// left at 0 tells the caller there is nothing to write.
void VPushDescriptor::write(VDevice& dev, VkWriteDescriptorSet& wx, VBindlessCache::WriteInfo& info,
                            uint32_t dstBinding, ShaderReflection::Class cls,
                            AbstractGraphicsApi::NoCopy* data, uint32_t offset, const ComponentMapping& map,
                            const Sampler& smp) {
  wx                 = vkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
  wx.dstBinding      = dstBinding;
  wx.dstArrayElement = 0;
  wx.descriptorCount = 0;
  switch (cls) {
    case R::Ubo:
    case R::SsboR:
    case R::SsboRW: {
      if (data != nullptr) {
        info.buffer = {static_cast<VBuffer*>(data)->impl, offset, VK_WHOLE_SIZE};
      } else if (dev.props.hasRobustness2) {
        // A null buffer takes no offset.
        info.buffer = {VK_NULL_HANDLE, 0, VK_WHOLE_SIZE};
      } else {
        // Without null descriptors a real buffer has to fill the slot, so an unbound buffer does
        // not refuse the draw as an unbound image does.
        info.buffer = {dev.dummySsbo().impl, 0, VK_WHOLE_SIZE};
      }
      wx.pBufferInfo = &info.buffer;
      break;
    }
    case R::Sampler:
      info.image    = {dev.allocator.updateSampler(smp), VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
      wx.pImageInfo = &info.image;
      break;
    case R::Texture: {
      VTexture& t = textureOf(data);
      info.image = {dev.allocator.updateSampler(samplerFor(smp, t.isFilterable)), t.view(map, offset, t.is3D),
                    imageLayout(t.format, t.isStorageImage)};
      wx.pImageInfo = &info.image;
      break;
    }
    case R::Image: {
      VTexture& t   = textureOf(data);
      info.image    = {VK_NULL_HANDLE, t.view(map, offset, t.is3D), imageLayout(t.format, t.isStorageImage)};
      wx.pImageInfo = &info.image;
      break;
    }
    case R::ImgR:
    case R::ImgRW: {
      VTexture& t      = textureOf(data);
      // A storage view covers a single mip, so a request for all mips becomes mip 0, while an
      // offset of 3 stays mip 3.
      const uint32_t m = offset == AbstractGraphicsApi::AllMips ? 0 : offset;
      // Storage views take no swizzle.
      info.image    = {VK_NULL_HANDLE, t.view(ComponentMapping(), m, t.is3D), VK_IMAGE_LAYOUT_GENERAL};
      wx.pImageInfo = &info.image;
      break;
    }
    case R::Tlas: {
      if (data == nullptr) throw std::system_error(GraphicsErrc::InvalidAccelerationStructure);
      auto& tlas = *static_cast<VTopAccelerationStructure*>(data);
      info.tlas  = vkStruct<VkWriteDescriptorSetAccelerationStructureKHR>(
          VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET_ACCELERATION_STRUCTURE_KHR);
      info.tlas.accelerationStructureCount = 1;
      info.tlas.pAccelerationStructures    = &tlas.impl;
      // Acceleration structures have no field of their own in VkWriteDescriptorSet; Vulkan reads
      // them from the pNext chain.
      wx.pNext                             = &info.tlas;
      break;
    }
    default:
      return;
  }
  wx.descriptorType  = descriptorType(cls);
  wx.descriptorCount = 1;
}

// Allocates from the last pool only. When that one is exhausted a new pool is added and the
// allocation retried once; older pools stay in the list because their sets may still be in use.
VkDescriptorSet VPushDescriptor::allocSet(VkDescriptorSetLayout lay) {
  auto takePool = [this]() {
    VkDescriptorPool p = dev.descPool.allocPool();
    // Until the list holds the pool nobody else would return it, so a failed push_back gives it
    // back before rethrowing.
    try {
      pool.push_back(Pool{p});
    } catch (...) {
      dev.descPool.freePool(p);
      throw;
    }
  };
  if (pool.empty()) takePool();

  auto info = vkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
  info.descriptorSetCount = 1;
  info.pSetLayouts        = &lay;
  info.descriptorPool     = pool.back().impl;
  VkDescriptorSet set     = VK_NULL_HANDLE;
  VkResult r              = dev.descriptorCalls->allocateSet(dev.device.impl, info, set);
  if (isPoolExhausted(r)) {
    takePool();
    info.descriptorPool = pool.back().impl;
    set                 = VK_NULL_HANDLE;
    r                   = dev.descriptorCalls->allocateSet(dev.device.impl, info, set);
    // An empty pool that still cannot hold the set means another pool of the same size would not
    // help either.
    if (isPoolExhausted(r)) throw std::bad_alloc();
  }
  vkAssert(r);
  return set;
}

VkDescriptorSet VPushDescriptor::allocSet(const ShaderReflection::LayoutDesc& layout) {
  return allocSet(dev.descriptorCalls->setLayout(dev, layout));
}

VkDescriptorSet VPushDescriptor::push(const ShaderReflection::PushBlock&,
                                      const ShaderReflection::LayoutDesc& layout, const Bindings& binds) {
  VkWriteDescriptorSet wx[MaxBindings];
  VBindlessCache::WriteInfo info[MaxBindings];
  uint32_t n = 0;
  for (uint32_t i = 0; i < MaxBindings; ++i) {
    // The set layout has only the active bindings; a write anywhere else is invalid.
    if ((layout.active & (1u << i)) == 0) continue;
    // Both arrays share the index n, so each write points at its own info. With bindings 0 and 2
    // active, wx[0] targets binding 0 and wx[1] binding 2.
    write(dev, wx[n], info[n], i, layout.bindings[i], binds.data[i], binds.offset[i], binds.map[i],
          binds.smp[i]);
    // A skipped write leaves n alone, and the next binding overwrites the slot.
    if (wx[n].descriptorCount != 0) ++n;
  }
  // The set is taken only once every binding could be written, so a refused draw makes nothing.
  const VkDescriptorSet set = allocSet(dev.descriptorCalls->setLayout(dev, layout));
  for (uint32_t i = 0; i < n; ++i) wx[i].dstSet = set;
  dev.descriptorCalls->updateSets(dev.device.impl, n, wx, 0, nullptr);
  return set;
}

// Call only once the GPU has finished with the sets, since returning a pool resets or destroys it.
void VPushDescriptor::reset() {
  for (auto& p : pool) dev.descPool.freePool(p.impl);
  pool.clear();
}

}  // namespace Vantor::Detail
