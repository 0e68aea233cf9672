/*
 * Declares the device object of the Vulkan backend together with the capability record, queue
 * wrappers, fence table and memory choice result it works with. Work enters through submit, which
 * takes a command buffer and returns a shared fence that callers can hand to waitFence. The queues
 * and the fence table each carry their own mutex, because several threads may reach them at once.
 * Capability queries are static and fill a VkProps, so a GPU can be judged before a logical device
 * exists for it. Caches and the allocator live inside the device as members, which makes member
 * order part of the contract.
 */
#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/gapi/uploadengine.h>
#include <Vantor/gapi/vulkan/vallocator.h>
#include <Vantor/gapi/vulkan/vbuffer.h>
#include <Vantor/gapi/vulkan/vfence.h>
#include <Vantor/gapi/vulkan/vframebuffermap.h>
#include <Vantor/gapi/vulkan/vkassert.h>
#include <Vantor/gapi/vulkan/vpsolayoutcache.h>
#include <Vantor/gapi/vulkan/vsetlayoutcache.h>
#include <Vantor/gapi/vulkan/vswapchain.h>
#include <Vantor/utility/export.h>

#include <vulkan/vulkan.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace Vantor::Detail {

// A forward declaration is enough here, since this header names the type just by reference and as
// a template argument.
class VCommandBuffer;

// One logical device on one GPU: its queues, the ring of fences every submission is tracked by, and
// the device-wide objects of the backend.
class VANTOR_API VDevice : public AbstractGraphicsApi::Device {
 public:
  static constexpr uint32_t MaxFences = 32;
  // Marks a queue family that was not found. It is the largest 32-bit value, so it cannot be
  // mistaken for a real family index, and it must be tested for before being used as one.
  static constexpr uint32_t NoFamily  = 0xFFFFFFFF;

  struct VkProps : AbstractGraphicsApi::Props {
    uint32_t graphicsFamily = NoFamily;
    uint32_t presentFamily  = NoFamily;
    uint32_t vendorID       = 0;

    // The two sizes start at 1 and not 0, so rounding to a multiple of them leaves a value
    // unchanged and never divides by zero.
    size_t nonCoherentAtomSize                         = 1;
    size_t bufferImageGranularity                      = 1;
    size_t accelerationStructureScratchOffsetAlignment = 0;

    // One bit per TextureFormat, with the enum value as bit number; applyFormatFeatures writes it
    // and hasFilteredFormat reads it.
    uint64_t filteredLinearFormat = 0;

    bool hasMemRq2         = false;
    bool hasDedicatedAlloc = false;
    bool hasSync2          = false;
    bool hasDeviceAddress  = false;
    bool hasDynRendering   = false;
    bool hasDescIndexing   = false;
    bool hasBarycentrics   = false;
    bool hasSpirv_1_4      = false;
    bool hasDebugMarker    = false;
    bool hasRobustness2    = false;
    bool hasStoreOpNone    = false;
    bool hasMaintenance1   = false;

    bool hasFilteredFormat(TextureFormat f) const {
      // Shifts the bit of the format down to position 0 and tests it: for enum value 5, a mask of
      // 0x20 gives 1 and a mask of 0x10 gives 0. The modulo keeps the shift below 64, as a larger
      // one would be undefined.
      return ((filteredLinearFormat >> (uint32_t(f) % 64)) & 1) != 0;
    }
  };

  struct Queue {
    // Vulkan requires that access to one VkQueue is externally synchronized for submits and
    // presents, so the lock belongs to the queue and not to its callers.
    std::mutex sync;
    VkQueue impl    = VK_NULL_HANDLE;
    uint32_t family = NoFamily;

    void submit(uint32_t count, const VkSubmitInfo* sub, VkFence fence);
    // The entry point is passed in because it is an extension function loaded at run time; it must
    // not be null when this overload is chosen.
    void submit(uint32_t count, const VkSubmitInfo2* sub, VkFence fence, PFN_vkQueueSubmit2KHR fn);
    VkResult present(VkPresentInfoKHR& info);
    void waitIdle();
  };

  struct Timeline {
    std::mutex sync;
    // Shared ownership lets a caller keep a fence alive after its slot has been given another one.
    std::shared_ptr<VFence> timepoint[MaxFences];
    // Submissions waiting for `sync`; a fence wait lets them go first between its passes, since a
    // mutex hands itself to no one in particular.
    std::atomic<uint32_t> submitters{0};
  };

  struct MemIndex {
    uint32_t heapId  = 0;
    // The default is 0xFFFFFFFF, which is no valid memory type, since Vulkan reports at most 32 of
    // them. Test for it before allocating.
    uint32_t typeId  = uint32_t(-1);
    bool hostVisible = false;
  };

  // Holds the device handle in a member of its own, so that C++ destruction order decides when its
  // destructor runs. Copying is deleted because two owners of one handle would both release it.
  struct autoDevice {
    VkDevice impl                            = VK_NULL_HANDLE;
    autoDevice()                             = default;
    autoDevice(const autoDevice&)            = delete;
    autoDevice& operator=(const autoDevice&) = delete;
    ~autoDevice();
  };

  VDevice(VkInstance instance, bool hasDeviceFeatures2, VkPhysicalDevice pdev);
  ~VDevice() override;

  void waitIdle() override;

  std::shared_ptr<VFence> submit(VCommandBuffer& cmd);
  VBuffer& dummySsbo();

  MemIndex memoryTypeIndex(uint32_t typeBits, VkMemoryPropertyFlags props, VkImageTiling tiling) const;
  static MemIndex memoryTypeIndex(const VkPhysicalDeviceMemoryProperties& mem, size_t bufferImageGranularity,
                                  uint32_t mask, uint32_t typeBits, VkMemoryPropertyFlags props,
                                  VkImageTiling tiling);

  std::shared_ptr<VFence> aquireFence();
  std::shared_ptr<VFence> findAvailableFence();
  // The timeout is named in nanoseconds here and in milliseconds in waitFence, so a value must be
  // converted when it moves between the two.
  void waitAny(uint64_t timeoutNs);
  VkResult waitFence(VFence& f, uint64_t timeoutMs);

  // Capability queries; none keeps state.
  static std::vector<VkExtensionProperties> extensionsList(VkPhysicalDevice dev);
  static void deviceProps(VkInstance instance, bool hasDeviceFeatures2, VkPhysicalDevice physicalDevice,
                          VkProps& props);
  static void deviceFormatProps(VkPhysicalDevice physicalDevice, VkProps& props);
  static void deviceQueueProps(VkPhysicalDevice physicalDevice, VkProps& props);
  static const std::vector<const char*>& requiredExtensions();
  static void resetProps(VkProps& props);
  // What `surface` offers a swapchain on this GPU.
  static VSwapchain::SwapChainSupport querySwapChainSupport(VkPhysicalDevice pdev, VkSurfaceKHR surface);

  // The device extensions a logical device is created with, in their order, for `props`.
  static std::vector<const char*> deviceExtensions(const VkProps& props);
  // The core features a device is created with, from those the GPU supports.
  static VkPhysicalDeviceFeatures coreFeatures(const VkPhysicalDeviceFeatures& supported);

  VkInstance instance             = VK_NULL_HANDLE;
  VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
  const bool hasDeviceFeatures2;
  // Declared ahead of the fences, allocator, caches and upload engine. Members are destroyed in
  // reverse order, so those still have a live device handle while they go; moving this line below
  // them would break that.
  autoDevice device;
  Queue queues[3];
  // Raw pointers, null until assigned. Graphics and presentation can share a family, as
  // applyQueueFamilies prefers, so code must allow for both pointers naming the same queue.
  Queue* graphicsQueue = nullptr;
  Queue* presentQueue  = nullptr;
  Timeline timeline;
  VAllocator allocator;
  // The caches receive a reference to a device still under construction. Members declared further
  // down, such as props and the function pointers, are not initialized at that moment, so a cache
  // constructor must not read them.
  VFramebufferMap fboMap{*this};
  VSetLayoutCache setLayouts{*this};
  VPsoLayoutCache psoLayouts{*this};
  // The upload engine: made after the allocator, destroyed first.
  std::unique_ptr<UploadEngine<VDevice, VCommandBuffer, VBuffer>> data;
  VkProps props;

  // Extension entry points start out null and stay so where the device lacks the extension, so
  // check the matching capability before calling through one.
  PFN_vkGetBufferMemoryRequirements2KHR vkGetBufferMemoryRequirements2                   = nullptr;
  PFN_vkGetImageMemoryRequirements2KHR vkGetImageMemoryRequirements2                     = nullptr;
  PFN_vkCmdPipelineBarrier2KHR vkCmdPipelineBarrier2                                     = nullptr;
  PFN_vkQueueSubmit2KHR vkQueueSubmit2                                                   = nullptr;
  PFN_vkCmdBeginRenderingKHR vkCmdBeginRenderingKHR                                      = nullptr;
  PFN_vkCmdEndRenderingKHR vkCmdEndRenderingKHR                                          = nullptr;
  PFN_vkGetBufferDeviceAddressKHR vkGetBufferDeviceAddress                               = nullptr;
  PFN_vkGetAccelerationStructureDeviceAddressKHR vkGetAccelerationStructureDeviceAddress = nullptr;
  PFN_vkCreateAccelerationStructureKHR vkCreateAccelerationStructure                     = nullptr;
  PFN_vkDestroyAccelerationStructureKHR vkDestroyAccelerationStructure                   = nullptr;
  PFN_vkGetAccelerationStructureBuildSizesKHR vkGetAccelerationStructureBuildSizes       = nullptr;
  PFN_vkCmdBuildAccelerationStructuresKHR vkCmdBuildAccelerationStructures               = nullptr;
  PFN_vkCmdDrawMeshTasksEXT vkCmdDrawMeshTasks                                           = nullptr;
  PFN_vkCmdDrawMeshTasksIndirectEXT vkCmdDrawMeshTasksIndirect                           = nullptr;
  PFN_vkCmdDebugMarkerBeginEXT vkCmdDebugMarkerBegin                                     = nullptr;
  PFN_vkCmdDebugMarkerEndEXT vkCmdDebugMarkerEnd                                         = nullptr;
  PFN_vkDebugMarkerSetObjectNameEXT vkDebugMarkerSetObjectName                           = nullptr;

  VkPhysicalDeviceMemoryProperties memoryProperties = {};

  std::mutex syncSsbo;
  VBuffer dummySsboVal;

 private:
  void createLogicalDevice(VkInstance instance, VkPhysicalDevice pdev);
  void fetchExtensionFunctions();
  void destroyAll();
};

}  // namespace Vantor::Detail
