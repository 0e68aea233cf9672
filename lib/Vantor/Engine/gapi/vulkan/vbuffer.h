/*
 * Ties a Vulkan buffer to the allocator and memory page it came from; the page decides whether its
 * bytes are reached directly or by a submitted copy.
 */
#pragma once

#include <Vantor/gapi/vulkan/vallocator.h>

namespace Vantor::Detail {

class VDevice;

// The Vulkan buffer behind every engine buffer; returns its memory when it dies.
class VANTOR_API VBuffer : public AbstractGraphicsApi::Buffer {
 public:
  VBuffer() = default;
  VBuffer(VBuffer&& other) noexcept;
  VBuffer& operator=(VBuffer&& other) noexcept;
  ~VBuffer() override;

  void update(const void* data, size_t offset, size_t size) override;
  void read(void* out, size_t offset, size_t size) override;
  void fill(uint32_t value, size_t offset, size_t size);

  VkDeviceAddress toDeviceAddress(VDevice& dev) const;

  // A buffer without a page, such as a default-made one, counts as not host-visible.
  bool isHostVisible() const { return page.page != nullptr && page.page->hostVisible; }

  VkBuffer impl               = VK_NULL_HANDLE;
  NonUniqResId nonUniqId      = I_None;
  VAllocator* alloc           = nullptr;
  VAllocator::Allocation page = {};
};

}  // namespace Vantor::Detail
