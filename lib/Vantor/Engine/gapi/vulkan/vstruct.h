#pragma once

#include <vulkan/vulkan.h>

namespace Vantor::Detail {

// A zeroed Vulkan record with its structure type set.
template <class T>
inline T vkStruct(VkStructureType type) {
  T v{};
  v.sType = type;
  return v;
}

}  // namespace Vantor::Detail
