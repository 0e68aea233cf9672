#pragma once

#include <Vantor/gapi/vulkan/vdevice.h>

#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

namespace vantor_kit {

// The host side of mesh emulation, over raw Vulkan on a test device: the three engine buffers at
// descriptor set 1 (host-visible, every unused word holding a known pattern so that stray writes
// show), dispatch of a converted compute module, and drawing with a converted vertex module and a
// fragment shader into an offscreen RGBA8 image through dynamic rendering.
class MeshEmulationHost {
 public:
  // What every heap word past the allocations and every unused descriptor word holds.
  static constexpr uint32_t Pattern = 0xCDCDCDCDu;

  struct Descriptor {
    uint32_t drawId = 0;
    uint32_t ptr    = 0;
    uint32_t size   = 0;  // index words of a meshlet, mesh workgroups of a task
  };

  MeshEmulationHost(Vantor::Detail::VDevice& dev, uint32_t heapWords = 8192, uint32_t maxDescriptors = 64);
  ~MeshEmulationHost();
  MeshEmulationHost(const MeshEmulationHost&)            = delete;
  MeshEmulationHost& operator=(const MeshEmulationHost&) = delete;

  // The words of each buffer as the device sees them: the indirect record (8 words), the
  // descriptor block (3 counter words, then the descriptors) and the heap (`grow`, then the heap).
  uint32_t* indirect() { return buffers[0].words; }
  uint32_t* descriptorBlock() { return buffers[1].words; }
  uint32_t* heapBlock() { return buffers[2].words; }
  uint32_t* heap() { return buffers[2].words + 1; }
  uint32_t grow() const { return buffers[2].words[0]; }
  uint32_t heapWords() const { return uint32_t(buffers[2].count - 1); }

  // Counters zeroed, the heap and the descriptors filled with Pattern.
  void reset();

  // Runs a compute module over `groupsX` workgroups with the three buffers at set 1.
  void dispatch(const std::vector<uint32_t>& module, uint32_t groupsX);

  // Draws into a `width` x `height` image cleared to transparent black, with the heap at set 1
  // binding 0; indexed when `indices` is not empty, else `vertexCount` vertices from `firstVertex`.
  // Returns the pixels, RGBA8 packed little-endian (red in the low byte).
  std::vector<uint32_t> draw(const std::vector<uint32_t>& vertexModule, const std::vector<uint32_t>& fragmentModule,
                             VkPrimitiveTopology topology, const std::vector<uint32_t>& indices, uint32_t width,
                             uint32_t height, uint32_t firstVertex = 0, uint32_t vertexCount = 0);

  std::vector<Descriptor> tasklets() { return descriptors(descriptorBlock()[0]); }
  std::vector<Descriptor> meshlets() { return descriptors(descriptorBlock()[1]); }
  // The index words of every meshlet, one after the other: what an index buffer holds.
  std::vector<uint32_t> meshletIndices();

 private:
  struct Buffer {
    VkBuffer buffer     = VK_NULL_HANDLE;
    VkDeviceMemory mem  = VK_NULL_HANDLE;
    uint32_t* words     = nullptr;
    size_t count        = 0;
  };

  std::vector<Descriptor> descriptors(uint32_t count);
  Buffer makeBuffer(size_t words, VkBufferUsageFlags usage);
  void destroy(Buffer& b);
  uint32_t memoryType(uint32_t bits, VkMemoryPropertyFlags flags) const;
  VkShaderModule shader(const std::vector<uint32_t>& words);
  VkCommandBuffer begin();
  void submit(VkCommandBuffer cmd);

  Vantor::Detail::VDevice& dev;
  VkDevice device = VK_NULL_HANDLE;
  VkQueue queue   = VK_NULL_HANDLE;
  Buffer buffers[3];
  VkCommandPool pool                  = VK_NULL_HANDLE;
  VkDescriptorPool descriptorPool     = VK_NULL_HANDLE;
  VkDescriptorSetLayout emptyLayout   = VK_NULL_HANDLE;
  VkDescriptorSetLayout computeLayout = VK_NULL_HANDLE;
  VkDescriptorSetLayout vertexLayout  = VK_NULL_HANDLE;
  VkDescriptorSet computeSet          = VK_NULL_HANDLE;
  VkDescriptorSet vertexSet           = VK_NULL_HANDLE;
  VkDescriptorSet emptySet            = VK_NULL_HANDLE;
  VkPipelineLayout computePipeLayout  = VK_NULL_HANDLE;
  VkPipelineLayout vertexPipeLayout   = VK_NULL_HANDLE;
};

}  // namespace vantor_kit
