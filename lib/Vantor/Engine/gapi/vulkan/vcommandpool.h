/*
 * Declares the move-only owner of a Vulkan command pool: it keeps the device beside the pool for
 * the destructor, and a default-built object owns nothing until another is moved in.
 */
#pragma once

#include <Vantor/utility/export.h>

#include <vulkan/vulkan.h>

namespace Vantor::Detail {

class VDevice;

class VANTOR_API VCommandPool final {
 public:
  VCommandPool() = default;
  VCommandPool(VDevice& device, VkCommandPoolCreateFlags flags);
  VCommandPool(VCommandPool&& other) noexcept;
  VCommandPool& operator=(VCommandPool&& other) noexcept;
  VCommandPool(const VCommandPool&)            = delete;
  VCommandPool& operator=(const VCommandPool&) = delete;
  ~VCommandPool();

  VkCommandPool impl = VK_NULL_HANDLE;
  VkDevice device    = VK_NULL_HANDLE;
};

}  // namespace Vantor::Detail
