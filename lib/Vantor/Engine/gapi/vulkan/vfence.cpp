/*
 * Waits for a submission by handing the fence to its device and turning the returned result into a
 * bool or an exception.
 */
#include "vfence.h"

#include "vdevice.h"

namespace Vantor::Detail {

VFence::~VFence() = default;

void VFence::wait() {
  const VkResult r = device->waitFence(*this, uint64_t(-1));
  if (r != VK_SUCCESS) vkThrow(r);
}

bool VFence::wait(uint64_t timeoutMs) {
  const VkResult r = device->waitFence(*this, timeoutMs);
  if (r == VK_NOT_READY) return false;
  if (r != VK_SUCCESS) vkThrow(r);
  return true;
}

}  // namespace Vantor::Detail
