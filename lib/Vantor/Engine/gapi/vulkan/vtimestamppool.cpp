/*
 * Creates a pool of GPU timestamp queries for the graphics queue and converts their raw ticks to
 * nanoseconds. Creation captures the queue family's valid bit count and the device's tick period,
 * which read() later applies to the results in place.
 */
#include "vtimestamppool.h"

#include "vdevice.h"
#include "vkassert.h"

#include <vector>

namespace Vantor::Detail {

std::unique_ptr<VTimestampPool> VTimestampPool::create(VDevice& dev, uint32_t capacity) {
  if (capacity == 0 || dev.graphicsQueue == nullptr) return nullptr;
  uint32_t count = 0;
  vkGetPhysicalDeviceQueueFamilyProperties(dev.physicalDevice, &count, nullptr);
  std::vector<VkQueueFamilyProperties> fam(count);
  vkGetPhysicalDeviceQueueFamilyProperties(dev.physicalDevice, &count, fam.data());
  const uint32_t family = dev.graphicsQueue->family;
  if (family >= count || fam[family].timestampValidBits == 0) return nullptr;
  VkPhysicalDeviceProperties props{};
  vkGetPhysicalDeviceProperties(dev.physicalDevice, &props);

  VkQueryPoolCreateInfo info{};
  info.sType      = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
  info.queryType  = VK_QUERY_TYPE_TIMESTAMP;
  info.queryCount = capacity;
  VkQueryPool pool = VK_NULL_HANDLE;
  vkAssert(vkCreateQueryPool(dev.device.impl, &info, nullptr, &pool));
  return std::unique_ptr<VTimestampPool>(
      new VTimestampPool(dev, pool, capacity, fam[family].timestampValidBits, props.limits.timestampPeriod));
}

VTimestampPool::VTimestampPool(VDevice& dev, VkQueryPool pool, uint32_t capacity, uint32_t validBits,
                               double period)
    : impl(pool), device(dev), size(capacity), validBits(validBits), period(period) {}

VTimestampPool::~VTimestampPool() {
  vkDestroyQueryPool(device.device.impl, impl, nullptr);
}

uint64_t VTimestampPool::toNanoseconds(uint64_t ticks, uint32_t validBits, double period) {
  // Shifting a 64-bit value by 64 is undefined, so a full-width counter skips the mask. With 8
  // valid bits, 0x1FF becomes 0xFF.
  if (validBits < 64) ticks &= (uint64_t(1) << validBits) - 1;
  if (period == 1.0) return ticks;
  // 2^64 and beyond do not convert back.
  const double ns = double(ticks) * period;
  // 1000 ticks at a period of 2.5 give 2500; a result too large for 64 bits saturates, since
  // converting it would be undefined.
  return ns >= 18446744073709551616.0 ? UINT64_MAX : uint64_t(ns);
}

bool VTimestampPool::read(uint32_t count, uint64_t* nanoseconds) {
  if (count == 0) return true;
  if (count > size) return false;
  // No wait flag is passed, so this returns at once. On false because of unfinished queries, the
  // array may already hold raw ticks for those that were ready.
  const VkResult r = vkGetQueryPoolResults(device.device.impl, impl, 0, count, count * sizeof(uint64_t),
                                           nanoseconds, sizeof(uint64_t), VK_QUERY_RESULT_64_BIT);
  if (r == VK_NOT_READY) return false;
  vkAssert(r);
  for (uint32_t i = 0; i < count; ++i) nanoseconds[i] = toNanoseconds(nanoseconds[i], validBits, period);
  return true;
}

}  // namespace Vantor::Detail
