#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>

#include <vulkan/vulkan.h>

namespace Vantor::Detail {

class VDevice;

// The completion of one submission: a slot of the device's fence ring. The VkFence belongs to the
// ring; once the ring takes it back for reuse (only after it signalled) `fence` is null and waits
// return at once.
class VANTOR_API VFence : public AbstractGraphicsApi::Fence {
 public:
  VFence(VDevice& dev, VkFence f, uint32_t id, VkResult status)
      : device(&dev), fence(f), id(id), status(status) {}
  ~VFence() override;

  void wait() override;
  bool wait(uint64_t timeoutMs) override;

  VDevice* device = nullptr;
  VkFence fence   = VK_NULL_HANDLE;
  uint32_t id     = 0;
  VkResult status = VK_NOT_READY;
};

}  // namespace Vantor::Detail
