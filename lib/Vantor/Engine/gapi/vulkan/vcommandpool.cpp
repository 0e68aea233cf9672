/*
 * Creates a VkCommandPool for the graphics queue family and carries its ownership through moves,
 * so that each pool is destroyed once, by the object that holds it last.
 */
#include "vcommandpool.h"

#include "vdevice.h"

#include <utility>

namespace Vantor::Detail {

VCommandPool::VCommandPool(VDevice& dev, VkCommandPoolCreateFlags flags) {
  VkCommandPoolCreateInfo info{};
  info.sType            = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
  info.flags            = flags;
  info.queueFamilyIndex = dev.props.graphicsFamily;
  vkAssert(vkCreateCommandPool(dev.device.impl, &info, nullptr, &impl));
  device = dev.device.impl;
}

VCommandPool::VCommandPool(VCommandPool&& other) noexcept : impl(other.impl), device(other.device) {
  other.impl   = VK_NULL_HANDLE;
  other.device = VK_NULL_HANDLE;
}

VCommandPool& VCommandPool::operator=(VCommandPool&& other) noexcept {
  // Swapping hands the pool held so far to other, whose destructor then destroys it.
  std::swap(impl, other.impl);
  std::swap(device, other.device);
  return *this;
}

VCommandPool::~VCommandPool() {
  if (device != VK_NULL_HANDLE) vkDestroyCommandPool(device, impl, nullptr);
}

}  // namespace Vantor::Detail
