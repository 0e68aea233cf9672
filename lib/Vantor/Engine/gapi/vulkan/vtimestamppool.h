#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>

#include <vulkan/vulkan.h>

#include <memory>

namespace Vantor::Detail {

class VDevice;

// A query pool of GPU timestamps, with the device's tick length and the bits its graphics queue
// counts, so readings come out in nanoseconds and wrap where the clock wraps.
class VANTOR_API VTimestampPool : public AbstractGraphicsApi::TimestampPool {
 public:
  // Null when the graphics queue has no timestamps (valid bits 0).
  static std::unique_ptr<VTimestampPool> create(VDevice& dev, uint32_t capacity);
  ~VTimestampPool() override;

  uint32_t capacity() const override { return size; }
  bool read(uint32_t count, uint64_t* nanoseconds) override;

  // Ticks as the queue counts them, to nanoseconds: the bits above `validBits` are undefined.
  static uint64_t toNanoseconds(uint64_t ticks, uint32_t validBits, double period);

  VkQueryPool impl = VK_NULL_HANDLE;

 private:
  VTimestampPool(VDevice& dev, VkQueryPool pool, uint32_t capacity, uint32_t validBits, double period);

  VDevice& device;
  uint32_t size      = 0;
  uint32_t validBits = 0;
  double period      = 1.0;
};

}  // namespace Vantor::Detail
