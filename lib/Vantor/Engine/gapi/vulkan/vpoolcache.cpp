/*
 * Hands out large descriptor pools and takes them back for reuse, creating one when none is
 * waiting. The device limits must be read before the first pool is made, since pool sizes are
 * computed from them. One mutex guards the list of waiting pools, and a pool in that list is
 * already reset by the time another caller can take it.
 */
#include "vpoolcache.h"

#include "vdescriptorcalls.h"
#include "vdevice.h"
#include "vkassert.h"
#include "vstruct.h"

#include <algorithm>

namespace Vantor::Detail {

VPoolCache::VPoolCache(VDevice& d) : dev(d) {
  rtLimits = vkStruct<VkPhysicalDeviceAccelerationStructurePropertiesKHR>(
      VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_PROPERTIES_KHR);
}

VPoolCache::~VPoolCache() {
  // Cached pools are real ones: test doubles only refuse to make them.
  for (auto p : cache) vkDestroyDescriptorPool(dev.device.impl, p, nullptr);
}

// Must run before allocPool has to create a pool: until then limits is all zeros and the counts
// clamped from it would be 0.
void VPoolCache::setupLimits() {
  if (!dev.hasDeviceFeatures2) {
    VkPhysicalDeviceProperties p{};
    vkGetPhysicalDeviceProperties(dev.physicalDevice, &p);
    limits = p.limits;
    return;
  }
  auto get = reinterpret_cast<PFN_vkGetPhysicalDeviceProperties2KHR>(
      vkGetInstanceProcAddr(dev.instance, "vkGetPhysicalDeviceProperties2KHR"));
  auto p2  = vkStruct<VkPhysicalDeviceProperties2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2);
  rtLimits = vkStruct<VkPhysicalDeviceAccelerationStructurePropertiesKHR>(
      VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_PROPERTIES_KHR);
  // The validation layer refuses a structure of an extension the GPU does not have.
  if (dev.props.raytracing.rayQuery) p2.pNext = &rtLimits;
  if (get == nullptr) {
    vkGetPhysicalDeviceProperties(dev.physicalDevice, &p2.properties);
  } else {
    get(dev.physicalDevice, &p2);
  }
  rtLimits.pNext = nullptr;
  limits         = p2.properties.limits;
}

// Clamps each per-set limit so a huge device value does not inflate the pool: a limit of 1000000
// storage buffers becomes 8096, one of 500 stays 500. A new entry here must fit in MaxClasses.
VPoolCache::PoolSizes VPoolCache::poolSizes(const VkPhysicalDeviceLimits& l,
                                            const VkPhysicalDeviceAccelerationStructurePropertiesKHR& rt,
                                            bool rayQuery) {
  PoolSizes r;
  auto add = [&r](VkDescriptorType t, uint32_t n) { r.size[r.count++] = VkDescriptorPoolSize{t, n}; };
  add(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, std::min(l.maxDescriptorSetUniformBuffers, MaxSets));
  // A combined descriptor uses up both an image and a sampler, so the smaller of the two limits
  // bounds it.
  add(VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER,
      std::min({l.maxDescriptorSetSampledImages, l.maxDescriptorSetSamplers, 1024u}));
  add(VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, std::min(l.maxDescriptorSetSampledImages, MaxSets));
  add(VK_DESCRIPTOR_TYPE_SAMPLER, std::min(l.maxDescriptorSetSamplers, 1024u));
  add(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, std::min(l.maxDescriptorSetStorageBuffers, MaxSets));
  // The repeated type is deliberate: read-only and read-write classes each get an entry, and
  // Vulkan adds up entries of the same type, so two of 8096 give room for 16192.
  add(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, std::min(l.maxDescriptorSetStorageBuffers, MaxSets));
  add(VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, std::min(l.maxDescriptorSetStorageImages, MaxSets));
  add(VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, std::min(l.maxDescriptorSetStorageImages, MaxSets));
  if (rayQuery)
    add(VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR,
        std::min(rt.maxDescriptorSetAccelerationStructures, 1024u));
  return r;
}

VkDescriptorPool VPoolCache::allocPool() {
  {
    std::lock_guard<std::mutex> guard(sync);
    if (!cache.empty()) {
      VkDescriptorPool p = cache.back();
      cache.pop_back();
      return p;
    }
  }
  // Creation runs after the lock is released, so a slow driver call does not hold up other
  // threads.
  const PoolSizes sz   = poolSizes(limits, rtLimits, dev.props.raytracing.rayQuery);
  auto info            = vkStruct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
  info.maxSets         = MaxSets;
  info.poolSizeCount   = sz.count;
  info.pPoolSizes      = sz.size;
  VkDescriptorPool ret = VK_NULL_HANDLE;
  vkAssert(dev.descriptorCalls->createPool(dev.device.impl, info, ret));
  return ret;
}

// The GPU must be done with every set from this pool, because both reset and destruction
// invalidate them.
void VPoolCache::freePool(VkDescriptorPool pool) {
  std::lock_guard<std::mutex> guard(sync);
  if (cache.size() < MaxCache) {
    // A failed push_back destroys the pool instead of throwing, so it does not leak and callers in
    // destructors stay exception-free.
    try {
      cache.push_back(pool);
    } catch (...) {
      dev.descriptorCalls->destroyPool(dev.device.impl, pool);
      return;
    }
    // Resetting after the push is fine because the lock is still held, so allocPool cannot take
    // the pool before it is empty.
    dev.descriptorCalls->resetPool(dev.device.impl, pool);
    return;
  }
  dev.descriptorCalls->destroyPool(dev.device.impl, pool);
}

size_t VPoolCache::cachedPools() {
  std::lock_guard<std::mutex> guard(sync);
  return cache.size();
}

}  // namespace Vantor::Detail
