#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/gapi/deviceallocator.h>
#include <Vantor/gapi/vulkan/vsamplercache.h>
#include <Vantor/utility/export.h>

#include <vulkan/vulkan.h>

#include <atomic>
#include <mutex>

namespace Vantor::Detail {

class VDevice;
class VBuffer;
class VTexture;

// Creates every Vulkan buffer and image and places it in pages of device memory.
class VANTOR_API VAllocator final {
 public:
  class VANTOR_API Provider final {
   public:
    using DeviceMemory = VkDeviceMemory;

    Provider()                           = default;
    Provider(const Provider&)            = delete;
    Provider& operator=(const Provider&) = delete;
    ~Provider();

    VkDeviceMemory alloc(size_t size, uint32_t typeId);
    void free(VkDeviceMemory m, size_t size, uint32_t typeId);

    VDevice* device         = nullptr;
    VkDeviceMemory lastFree = VK_NULL_HANDLE;
    uint32_t lastType       = 0;
    size_t lastSize         = 0;
  };

  using Allocator  = DeviceAllocator<Provider>;
  using Allocation = Allocator::Allocation;
  using Page       = Allocator::Page;

  struct MemRequirements {
    size_t size             = 0;
    size_t alignment        = 0;
    uint32_t memoryTypeBits = 0;
    bool dedicated          = false;
    bool dedicatedRq        = false;
  };

  VAllocator();
  VAllocator(const VAllocator&)            = delete;
  VAllocator& operator=(const VAllocator&) = delete;
  ~VAllocator();

  void setDevice(VDevice& device);
  VDevice* device() const { return provider.device; }

  VBuffer alloc(const void* mem, size_t size, MemUsage usage, BufferHeap heap);
  VTexture alloc(const Pixmap& pm, uint32_t mip, VkFormat format);
  VTexture alloc(uint32_t w, uint32_t h, uint32_t d, uint32_t mip, TextureFormat frm, bool imageStore);

  bool update(VBuffer& dest, const void* mem, size_t offset, size_t size);
  bool fill(VBuffer& dest, uint32_t mem, size_t offset, size_t size);
  bool read(VBuffer& src, void* mem, size_t offset, size_t size);

  void free(Allocation& a);
  void free(VTexture& t);
  VkSampler updateSampler(const Sampler& s);
  VSamplerCache& samplerCache() { return samplers; }

  // Host access maps [offset, offset + size) widened to whole atoms; `shift` is where the range
  // starts inside the mapping.
  struct MappedRange {
    VkDeviceSize offset = 0;
    VkDeviceSize size   = 0;
    size_t shift        = 0;
  };
  static MappedRange alignRange(size_t offset, size_t size, size_t atom);

  // The Vulkan usage of a buffer, from its engine usage and the device's features.
  static VkBufferUsageFlags bufferUsage(MemUsage usage, bool rayQuery, bool deviceAddress);
  // The memory properties a buffer tries, in order; 0 entries for an unknown heap.
  static size_t memoryCandidates(BufferHeap heap, MemUsage usage, VkMemoryPropertyFlags out[2]);
  // Hazard ids: one bit each, repeating every 32 resources.
  static NonUniqResId nextId();
  static NonUniqResId bufferId(MemUsage usage);

  Allocator& pages() { return allocator; }

  // Fault injection for tests: each count makes that many next buffer allocations run out of
  // device memory, or that many next host mappings fail.
  struct Faults {
    std::atomic<uint32_t> outOfMemory{0};
    std::atomic<uint32_t> mapFailures{0};
  };
  Faults faults;

 private:
  void getMemoryRequirements(MemRequirements& out, VkBuffer buf);
  void getImgMemoryRequirements(MemRequirements& out, VkImage img);
  Allocation allocMemory(const MemRequirements& rq, uint32_t heapId, uint32_t typeId, bool hostVisible);
  void commit(VkDeviceMemory dev, std::mutex& mmapSync, VkBuffer dest, size_t offset, const void* mem,
              size_t size);
  void commit(VkDeviceMemory dev, std::mutex& mmapSync, VkImage dest, size_t offset);
  VTexture allocImage(const VkImageCreateInfo& info, uint32_t mip, TextureFormat frm, bool imageStore);

  VkDevice dev = VK_NULL_HANDLE;
  Provider provider;
  VSamplerCache samplers;
  Allocator allocator;
};

}  // namespace Vantor::Detail
