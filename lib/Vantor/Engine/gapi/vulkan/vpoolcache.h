#pragma once

#include <Vantor/utility/export.h>

#include <vulkan/vulkan.h>

#include <cstdint>
#include <mutex>
#include <vector>

namespace Vantor::Detail {

class VDevice;

// Device-wide source of the large descriptor pools command buffers write their sets into. A couple
// of reset pools are kept for the next command buffers.
class VANTOR_API VPoolCache final {
 public:
  static constexpr size_t MaxCache   = 2;
  static constexpr uint32_t MaxSets  = 8096;
  static constexpr size_t MaxClasses = 9;

  struct PoolSizes {
    VkDescriptorPoolSize size[MaxClasses] = {};
    uint32_t count                        = 0;
  };

  explicit VPoolCache(VDevice& dev);
  VPoolCache(const VPoolCache&)            = delete;
  VPoolCache& operator=(const VPoolCache&) = delete;
  ~VPoolCache();

  // Reads the device limits the pools are sized from; once, when the device is made.
  void setupLimits();
  VkDescriptorPool allocPool();
  void freePool(VkDescriptorPool pool);

  // One entry per binding class in class order, each the device's per-set limit clamped;
  // acceleration structures only with ray query.
  static PoolSizes poolSizes(const VkPhysicalDeviceLimits& limits,
                             const VkPhysicalDeviceAccelerationStructurePropertiesKHR& rtLimits,
                             bool rayQuery);

  size_t cachedPools();

  VkPhysicalDeviceLimits limits                               = {};
  VkPhysicalDeviceAccelerationStructurePropertiesKHR rtLimits = {};

 private:
  VDevice& dev;
  std::mutex sync;
  std::vector<VkDescriptorPool> cache;
};

}  // namespace Vantor::Detail
