/*
 * Gathers a GPU's capabilities, creates the logical device and its queues from them, loads
 * extension functions, and runs submissions over a bounded set of reusable fences. The same
 * capability flags steer extensions, feature structures and function loading, so they must be
 * filled first. submit takes timeline.sync, gets a fence slot, then takes the queue's own mutex;
 * code that needs both locks has to keep that order. waitFence watches the same slots and drops
 * timeline.sync between passes so that submitters can get in.
 */
#include "vdevice.h"
#include "vstruct.h"

#include "vcapabilitymask.h"
#include "vcommandbuffer.h"
#include "vdevicecaps.h"
#include "vswapchain.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/exceptions/exception.h>

#include <sched.h>

#include <array>
#include <chrono>
#include <memory>
#include <system_error>

namespace Vantor::Detail {

namespace {

// Debug markers are called without checks; without the extension they land here.
VKAPI_ATTR void VKAPI_CALL noMarkerBegin(VkCommandBuffer, const VkDebugMarkerMarkerInfoEXT*) {}
VKAPI_ATTR void VKAPI_CALL noMarkerEnd(VkCommandBuffer) {}
// Reports success, so a caller that checks the result carries on as if the object had been named.
VKAPI_ATTR VkResult VKAPI_CALL noObjectName(VkDevice, const VkDebugMarkerObjectNameInfoEXT*) {
  return VK_SUCCESS;
}

// An array on the stack for up to N entries, on the heap beyond.
template <class T, size_t N>
class StackArray {
 public:
  explicit StackArray(size_t n) {
    // Exactly N entries still fit on the stack: with N = 32, the 33rd moves the array to the heap.
    if (n > N) {
      heap = std::make_unique<T[]>(n);
      ptr  = heap.get();
    }
  }
  T& operator[](size_t i) { return ptr[i]; }
  T* data() { return ptr; }

 private:
  std::array<T, N> local{};
  T* ptr = local.data();
  std::unique_ptr<T[]> heap;
};

// Timeouts above this many milliseconds count as endless in waitFence; uint64_t(-1) is one of
// them.
constexpr uint64_t kInfiniteMs = 18446744073708ull;

}  // namespace

VDevice::autoDevice::~autoDevice() {
  // impl is still null when device creation failed and the constructor of VDevice threw.
  if (impl != VK_NULL_HANDLE) vkDestroyDevice(impl, nullptr);
}

void VDevice::Queue::submit(uint32_t count, const VkSubmitInfo* sub, VkFence fence) {
  // Vulkan requires that a queue is used by one thread at a time. Submit, present and wait share
  // this mutex, also when graphics and presentation use the same queue.
  std::lock_guard<std::mutex> guard(sync);
  vkAssert(vkQueueSubmit(impl, count, sub, fence));
}

// The function is passed in because it comes from an extension and is loaded at run time.
void VDevice::Queue::submit(uint32_t count, const VkSubmitInfo2* sub, VkFence fence,
                            PFN_vkQueueSubmit2KHR fn) {
  std::lock_guard<std::mutex> guard(sync);
  vkAssert(fn(impl, count, sub, fence));
}

VkResult VDevice::Queue::present(VkPresentInfoKHR& info) {
  std::lock_guard<std::mutex> guard(sync);
  // The result is returned instead of asserted, since codes such as VK_SUBOPTIMAL_KHR and
  // VK_ERROR_OUT_OF_DATE_KHR are normal news for a swapchain's user.
  return vkQueuePresentKHR(impl, &info);
}

void VDevice::Queue::waitIdle() {
  // The lock is held for the whole wait, so submits and presents on this queue block until it has
  // drained.
  std::lock_guard<std::mutex> guard(sync);
  vkAssert(vkQueueWaitIdle(impl));
}

const std::vector<const char*>& VDevice::requiredExtensions() {
  static const std::vector<const char*> ext = {"VK_KHR_swapchain"};
  return ext;
}

void VDevice::resetProps(VkProps& props) {
  props = VkProps();
}

VDevice::VDevice(VkInstance inst, bool f2, VkPhysicalDevice pdev) : instance(inst), hasDeviceFeatures2(f2) {
  // The order matters: createLogicalDevice reads the flags and queue families that the two calls
  // before it store in props, and the upload engine is built last, on a device that is otherwise
  // complete.
  deviceProps(inst, f2, pdev, props);
  deviceQueueProps(pdev, props);
  createLogicalDevice(inst, pdev);
  vkGetPhysicalDeviceMemoryProperties(pdev, &memoryProperties);
  physicalDevice = pdev;
  allocator.setDevice(*this);
  data = std::make_unique<UploadEngine<VDevice, VCommandBuffer, VBuffer>>(*this);
}

VDevice::~VDevice() {
  // Vulkan objects may not be destroyed while the GPU still uses them, so all work has to finish
  // before anything below is released.
  vkDeviceWaitIdle(device.impl);
  // Transfers still hold resources whose memory goes back to the allocator.
  data.reset();
  for (auto& t : timeline.timepoint)
    if (t && t->fence != VK_NULL_HANDLE) {
      vkDestroyFence(device.impl, t->fence, nullptr);
      // A caller may still share this VFence, so it must not keep the handle of a destroyed fence.
      t->fence = VK_NULL_HANDLE;
    }
  // The members go in reverse order: the placeholder buffer, the allocator, the fence objects, the
  // queues, and the VkDevice last.
}

// Lists what to enable for the given flags. fetchExtensionFunctions tests the same flags, so a new
// extension with entry points needs its line in both places.
std::vector<const char*> VDevice::deviceExtensions(const VkProps& p) {
  std::vector<const char*> ext = requiredExtensions();
  if (p.hasMemRq2) ext.push_back("VK_KHR_get_memory_requirements2");
  if (p.hasDedicatedAlloc) ext.push_back("VK_KHR_dedicated_allocation");
  if (p.hasSync2) ext.push_back("VK_KHR_synchronization2");
  if (p.hasDeviceAddress) ext.push_back("VK_KHR_buffer_device_address");
  if (p.hasSpirv_1_4) ext.push_back("VK_KHR_spirv_1_4");
  // Ray queries need acceleration structures, and that extension in turn depends on deferred host
  // operations, so the three go together.
  if (p.raytracing.rayQuery) {
    ext.push_back("VK_KHR_deferred_host_operations");
    ext.push_back("VK_KHR_acceleration_structure");
    ext.push_back("VK_KHR_ray_query");
  }
  if (p.meshlets.meshShader) ext.push_back("VK_EXT_mesh_shader");
  if (p.hasDescIndexing) ext.push_back("VK_EXT_descriptor_indexing");
  if (p.hasDynRendering) ext.push_back("VK_KHR_dynamic_rendering");
  if (p.hasBarycentrics) ext.push_back("VK_KHR_fragment_shader_barycentric");
  if (p.hasRobustness2) ext.push_back("VK_EXT_robustness2");
  if (p.hasStoreOpNone) ext.push_back("VK_EXT_load_store_op_none");
  if (p.hasMaintenance1) ext.push_back("VK_KHR_maintenance1");
  if (p.hasDebugMarker) ext.push_back("VK_EXT_debug_marker");
  return ext;
}

// Copies the chosen features from what the GPU supports, because asking for an unsupported one
// makes device creation fail. A feature not named here stays off in the result.
VkPhysicalDeviceFeatures VDevice::coreFeatures(const VkPhysicalDeviceFeatures& supported) {
  VkPhysicalDeviceFeatures core{};
  core.geometryShader                 = supported.geometryShader;
  core.tessellationShader             = supported.tessellationShader;
  core.fillModeNonSolid               = supported.fillModeNonSolid;
  core.samplerAnisotropy              = supported.samplerAnisotropy;
  core.textureCompressionBC           = supported.textureCompressionBC;
  core.vertexPipelineStoresAndAtomics = supported.vertexPipelineStoresAndAtomics;
  core.fragmentStoresAndAtomics       = supported.fragmentStoresAndAtomics;
  return core;
}

void VDevice::createLogicalDevice(VkInstance inst, VkPhysicalDevice pdev) {
  const float priority             = 1.0f;
  VkDeviceQueueCreateInfo qinfo[2] = {};
  uint32_t qcount                  = 0;
  for (uint32_t fam : {props.graphicsFamily, props.presentFamily}) {
    // Vulkan wants each queue family at most once in the creation info. With graphics and present
    // both in family 0 one queue is made; with families 0 and 2 there are two. A family that was
    // not found is skipped.
    if (fam == NoFamily || (qcount > 0 && queues[0].family == fam)) continue;
    queues[qcount].family          = fam;
    qinfo[qcount].sType            = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    qinfo[qcount].queueFamilyIndex = fam;
    qinfo[qcount].queueCount       = 1;
    qinfo[qcount].pQueuePriorities = &priority;
    ++qcount;
  }

  // info will point into this vector, so it has to live until vkCreateDevice has returned.
  const auto ext = deviceExtensions(props);

  VkPhysicalDeviceFeatures supported{};
  vkGetPhysicalDeviceFeatures(pdev, &supported);
  const VkPhysicalDeviceFeatures core = coreFeatures(supported);

  VkDeviceCreateInfo info{};
  info.sType                   = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
  info.queueCreateInfoCount    = qcount;
  info.pQueueCreateInfos       = qinfo;
  info.enabledExtensionCount   = uint32_t(ext.size());
  info.ppEnabledExtensionNames = ext.data();

  // The feature structures are declared outside the branch below because the chain in info.pNext
  // still points to them when vkCreateDevice runs.
  VkPhysicalDeviceFeatures2 features2 =
      vkStruct<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
  VkPhysicalDeviceSynchronization2FeaturesKHR sync2 = vkStruct<VkPhysicalDeviceSynchronization2FeaturesKHR>(
      VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SYNCHRONIZATION_2_FEATURES_KHR);
  VkPhysicalDeviceBufferDeviceAddressFeaturesKHR bda =
      vkStruct<VkPhysicalDeviceBufferDeviceAddressFeaturesKHR>(
          VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_BUFFER_DEVICE_ADDRESS_FEATURES_KHR);
  VkPhysicalDeviceRayQueryFeaturesKHR rq =
      vkStruct<VkPhysicalDeviceRayQueryFeaturesKHR>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_QUERY_FEATURES_KHR);
  VkPhysicalDeviceAccelerationStructureFeaturesKHR as =
      vkStruct<VkPhysicalDeviceAccelerationStructureFeaturesKHR>(
          VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR);
  VkPhysicalDeviceDynamicRenderingFeaturesKHR dyn = vkStruct<VkPhysicalDeviceDynamicRenderingFeaturesKHR>(
      VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DYNAMIC_RENDERING_FEATURES_KHR);
  VkPhysicalDeviceMeshShaderFeaturesEXT mesh = vkStruct<VkPhysicalDeviceMeshShaderFeaturesEXT>(
      VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MESH_SHADER_FEATURES_EXT);
  VkPhysicalDeviceDescriptorIndexingFeaturesEXT indexing =
      vkStruct<VkPhysicalDeviceDescriptorIndexingFeaturesEXT>(
          VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DESCRIPTOR_INDEXING_FEATURES_EXT);
  VkPhysicalDeviceFragmentShaderBarycentricFeaturesKHR bary =
      vkStruct<VkPhysicalDeviceFragmentShaderBarycentricFeaturesKHR>(
          VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FRAGMENT_SHADER_BARYCENTRIC_FEATURES_KHR);
  VkPhysicalDeviceRobustness2FeaturesEXT rob = vkStruct<VkPhysicalDeviceRobustness2FeaturesEXT>(
      VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ROBUSTNESS_2_FEATURES_EXT);
  VkPhysicalDeviceVulkanMemoryModelFeaturesKHR mm = vkStruct<VkPhysicalDeviceVulkanMemoryModelFeaturesKHR>(
      VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_MEMORY_MODEL_FEATURES_KHR);

  if (hasDeviceFeatures2) {
    features2.features = core;
    void* tail         = &features2;
    // Appends a structure to the pNext chain. Every Vulkan structure here begins with sType and
    // pNext, so the cast to the base type reaches the link. With only hasSync2 and hasDynRendering
    // set, the chain is features2, sync2, dyn.
    auto link          = [&tail](void* next) {
      reinterpret_cast<VkBaseOutStructure*>(tail)->pNext = reinterpret_cast<VkBaseOutStructure*>(next);
      tail                                               = next;
    };
    // Only structures whose capability flag is set are linked, since a driver need not know those
    // of extensions it lacks.
    if (props.hasSync2) link(&sync2);
    if (props.hasDeviceAddress) link(&bda);
    if (props.raytracing.rayQuery) {
      link(&rq);
      link(&as);
    }
    if (props.hasDynRendering) link(&dyn);
    if (props.meshlets.meshShader) link(&mesh);
    if (props.hasDescIndexing) link(&indexing);
    if (props.hasBarycentrics) link(&bary);
    if (props.hasRobustness2) link(&rob);
    if (props.memoryModel) link(&mm);

    auto getFeatures2 = reinterpret_cast<PFN_vkGetPhysicalDeviceFeatures2KHR>(
        vkGetInstanceProcAddr(inst, "vkGetPhysicalDeviceFeatures2KHR"));
    // One chain serves twice: the driver first marks in it what it supports, and device creation
    // then reads it as the request. Without the function, the linked extension structures stay
    // zeroed and request nothing.
    if (getFeatures2 != nullptr) getFeatures2(pdev, &features2);

    // Takes back supported features that are not wanted. Some would also demand others:
    // multiviewMeshShader needs multiview, and robustBufferAccess2 needs robustBufferAccess.
    // nullDescriptor in rob is left as answered, because descriptor arrays write null buffers when
    // hasRobustness2 is set. Structures that were not linked are changed without effect.
    bda.bufferDeviceAddressCaptureReplay                     = VK_FALSE;
    bda.bufferDeviceAddressMultiDevice                       = VK_FALSE;
    rob.robustBufferAccess2                                  = VK_FALSE;
    rob.robustImageAccess2                                   = VK_FALSE;
    mesh.multiviewMeshShader                                 = VK_FALSE;
    mesh.primitiveFragmentShadingRateMeshShader              = VK_FALSE;
    as.accelerationStructureCaptureReplay                    = VK_FALSE;
    as.accelerationStructureIndirectBuild                    = VK_FALSE;
    as.accelerationStructureHostCommands                     = VK_FALSE;
    as.descriptorBindingAccelerationStructureUpdateAfterBind = VK_FALSE;
    // pEnabledFeatures stays null on this path, as Vulkan forbids it together with a features2
    // structure in the chain.
    info.pNext                                               = &features2;
  } else {
    info.pEnabledFeatures = &core;
  }

  VkDevice dev = VK_NULL_HANDLE;
  if (vkCreateDevice(pdev, &info, nullptr, &dev) != VK_SUCCESS)
    throw std::system_error(GraphicsErrc::NoDevice);
  // device owns the handle from here on, so an exception in a later step of construction still
  // destroys it.
  device.impl = dev;

  for (uint32_t i = 0; i < qcount; ++i) {
    vkGetDeviceQueue(dev, queues[i].family, 0, &queues[i].impl);
    // When one family serves both purposes, both pointers name the same Queue and so share its
    // mutex. They point into this object, which therefore must keep its address.
    if (queues[i].family == props.graphicsFamily) graphicsQueue = &queues[i];
    if (queues[i].family == props.presentFamily) presentQueue = &queues[i];
  }
  fetchExtensionFunctions();
}

void VDevice::fetchExtensionFunctions() {
  VkDevice dev = device.impl;
  // Takes the function type from the member it fills. vkGetDeviceProcAddr gives null for a name
  // the device does not offer.
  auto get     = [dev](auto& out, const char* name) {
    out = reinterpret_cast<std::remove_reference_t<decltype(out)>>(vkGetDeviceProcAddr(dev, name));
  };
  if (props.hasMemRq2) {
    get(vkGetBufferMemoryRequirements2, "vkGetBufferMemoryRequirements2KHR");
    get(vkGetImageMemoryRequirements2, "vkGetImageMemoryRequirements2KHR");
  }
  if (props.hasSync2) {
    get(vkCmdPipelineBarrier2, "vkCmdPipelineBarrier2KHR");
    get(vkQueueSubmit2, "vkQueueSubmit2KHR");
  }
  if (props.hasDynRendering) {
    get(vkCmdBeginRenderingKHR, "vkCmdBeginRenderingKHR");
    get(vkCmdEndRenderingKHR, "vkCmdEndRenderingKHR");
  }
  if (props.hasDeviceAddress) get(vkGetBufferDeviceAddress, "vkGetBufferDeviceAddressKHR");
  if (props.raytracing.rayQuery) {
    get(vkCreateAccelerationStructure, "vkCreateAccelerationStructureKHR");
    get(vkDestroyAccelerationStructure, "vkDestroyAccelerationStructureKHR");
    get(vkGetAccelerationStructureBuildSizes, "vkGetAccelerationStructureBuildSizesKHR");
    get(vkCmdBuildAccelerationStructures, "vkCmdBuildAccelerationStructuresKHR");
    // The address query also depends on buffer device addresses, so it has a condition of its own.
    if (props.hasDeviceAddress)
      get(vkGetAccelerationStructureDeviceAddress, "vkGetAccelerationStructureDeviceAddressKHR");
  }
  if (props.meshlets.meshShader) {
    get(vkCmdDrawMeshTasks, "vkCmdDrawMeshTasksEXT");
    get(vkCmdDrawMeshTasksIndirect, "vkCmdDrawMeshTasksIndirectEXT");
  }
  if (props.hasDebugMarker) {
    get(vkCmdDebugMarkerBegin, "vkCmdDebugMarkerBeginEXT");
    get(vkCmdDebugMarkerEnd, "vkCmdDebugMarkerEndEXT");
    get(vkDebugMarkerSetObjectName, "vkDebugMarkerSetObjectNameEXT");
  }
  // The pointer is tested rather than the flag, so an entry point the driver did not return gets a
  // stub as well. Other functions have no stub; submit, for one, tests vkQueueSubmit2 before using
  // it.
  if (vkCmdDebugMarkerBegin == nullptr) vkCmdDebugMarkerBegin = noMarkerBegin;
  if (vkCmdDebugMarkerEnd == nullptr) vkCmdDebugMarkerEnd = noMarkerEnd;
  if (vkDebugMarkerSetObjectName == nullptr) vkDebugMarkerSetObjectName = noObjectName;
}

std::vector<VkExtensionProperties> VDevice::extensionsList(VkPhysicalDevice dev) {
  uint32_t count = 0;
  vkEnumerateDeviceExtensionProperties(dev, nullptr, &count, nullptr);
  std::vector<VkExtensionProperties> ext(count);
  if (count > 0) vkEnumerateDeviceExtensionProperties(dev, nullptr, &count, ext.data());
  // The second call writes back how many entries it filled, so this drops any left over when the
  // list shrank in between.
  ext.resize(count);
  return ext;
}

void VDevice::deviceProps(VkInstance inst, bool f2, VkPhysicalDevice pdev, VkProps& out) {
  // Extensions are evaluated first, because link below receives the flags in out when it chains
  // the structures to query.
  DeviceCaps::applyExtensions(out, extensionsList(pdev), f2, CapabilityMask::current());

  VkPhysicalDeviceProperties p{};
  VkPhysicalDeviceFeatures f{};
  vkGetPhysicalDeviceProperties(pdev, &p);
  vkGetPhysicalDeviceFeatures(pdev, &f);
  DeviceCaps::applyProperties(out, p, f);

  if (f2) {
    auto getF = reinterpret_cast<PFN_vkGetPhysicalDeviceFeatures2KHR>(
        vkGetInstanceProcAddr(inst, "vkGetPhysicalDeviceFeatures2KHR"));
    auto getP = reinterpret_cast<PFN_vkGetPhysicalDeviceProperties2KHR>(
        vkGetInstanceProcAddr(inst, "vkGetPhysicalDeviceProperties2KHR"));
    // The linked structures live in this object, so it has to last until applyFeatureAnswers has
    // read them.
    auto answers = std::make_unique<DeviceCaps::FeatureAnswers>();
    VkPhysicalDeviceFeatures2 ft =
        vkStruct<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
    VkPhysicalDeviceProperties2 pt =
        vkStruct<VkPhysicalDeviceProperties2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2);
    answers->link(out, ft, pt);
    // Both functions are needed: if either is missing, neither query runs, and the answers are
    // applied as link left them.
    if (getF != nullptr && getP != nullptr) {
      getF(pdev, &ft);
      getP(pdev, &pt);
    }
    DeviceCaps::applyFeatureAnswers(out, *answers);
  }
  deviceFormatProps(pdev, out);
}

void VDevice::deviceFormatProps(VkPhysicalDevice pdev, VkProps& out) {
  // Indexed by TextureFormat. Last is the number of formats and not a format itself, so the loop
  // stops before it.
  VkFormatFeatureFlags optimal[size_t(TextureFormat::Last)] = {};
  for (uint32_t i = 0; i < uint32_t(TextureFormat::Last); ++i) {
    VkFormatProperties fp{};
    vkGetPhysicalDeviceFormatProperties(pdev, nativeFormat(TextureFormat(i)), &fp);
    optimal[i] = fp.optimalTilingFeatures;
  }
  DeviceCaps::applyFormatFeatures(out, optimal);
}

void VDevice::deviceQueueProps(VkPhysicalDevice pdev, VkProps& out) {
  uint32_t count = 0;
  vkGetPhysicalDeviceQueueFamilyProperties(pdev, &count, nullptr);
  std::vector<VkQueueFamilyProperties> fam(count);
  vkGetPhysicalDeviceQueueFamilyProperties(pdev, &count, fam.data());
  std::vector<bool> present(count);
  // Entry i belongs to family i in fam. A family without queues counts as unable to present and is
  // not asked.
  for (uint32_t i = 0; i < count; ++i)
    present[i] = fam[i].queueCount > 0 && VSwapchain::checkPresentSupport(pdev, i);
  DeviceCaps::applyQueueFamilies(out, fam, present);
}

VDevice::MemIndex VDevice::memoryTypeIndex(uint32_t typeBits, VkMemoryPropertyFlags flags,
                                           VkImageTiling tiling) const {
  // The overload below does the search on the tables it is given, with no device state.
  return memoryTypeIndex(memoryProperties, props.bufferImageGranularity, CapabilityMask::current(), typeBits,
                         flags, tiling);
}

VDevice::MemIndex VDevice::memoryTypeIndex(const VkPhysicalDeviceMemoryProperties& mem, size_t granularity,
                                           uint32_t mask, uint32_t typeBits, VkMemoryPropertyFlags flags,
                                           VkImageTiling tiling) {
  uint32_t found = uint32_t(-1);
  // An exact match wins over a type with extra properties. Say DEVICE_LOCAL is asked for, type 0
  // is DEVICE_LOCAL and HOST_VISIBLE, and type 1 is DEVICE_LOCAL alone: with typeBits 3 this pass
  // finds type 1, while with typeBits 1 it finds nothing and the next pass settles for type 0.
  for (uint32_t i = 0; i < mem.memoryTypeCount && found == uint32_t(-1); ++i)
    if ((typeBits & (1u << i)) != 0 && mem.memoryTypes[i].propertyFlags == flags) found = i;
  for (uint32_t i = 0; i < mem.memoryTypeCount && found == uint32_t(-1); ++i)
    if ((typeBits & (1u << i)) != 0 && (mem.memoryTypes[i].propertyFlags & flags) == flags) found = i;
  MemIndex r;
  // No fitting type gives a default MemIndex, which the caller has to recognise.
  if (found == uint32_t(-1)) return r;
  r.typeId      = found;
  // Each memory type has two ids, which keeps optimal images apart from linear resources where the
  // granularity requires a distance between them. Type 3 gives 6 for linear and 7 for optimal
  // tiling; with a granularity of 1 both give 6.
  r.heapId      = found * 2 + ((tiling == VK_IMAGE_TILING_OPTIMAL && granularity >= 2) ? 1 : 0);
  r.hostVisible = (mem.memoryTypes[found].propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0;
  // The test seam: memory asked for without host visibility is treated as device-only, in pages of
  // its own, so the staging paths run on drivers whose only memory is both.
  if ((mask & CapabilityMask::HostVisible) != 0 && (flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) == 0 &&
      r.hostVisible) {
    r.hostVisible = false;
    // Ordinary ids end at 63, as Vulkan has at most 32 memory types, so the shift by 64 cannot
    // collide with them: 6 becomes 70.
    r.heapId += 2 * VK_MAX_MEMORY_TYPES;
  }
  return r;
}

// Returns a finished fence, reset for its next use, or null. The caller must hold timeline.sync. A
// use count of 1 means that only the timeline refers to the object, so nobody can be waiting on
// it; such slots are preferred. Slots that ended in an error are passed over.
std::shared_ptr<VFence> VDevice::findAvailableFence() {
  std::shared_ptr<VFence>* slot = nullptr;
  for (auto& t : timeline.timepoint)
    if (t && t->status == VK_SUCCESS && t.use_count() == 1) {
      slot = &t;
      break;
    }
  if (slot == nullptr) {
    for (auto& t : timeline.timepoint)
      if (t && t->status == VK_SUCCESS) {
        // A caller still holds this fence: it keeps its object, which now answers as signalled,
        // and the slot gets a new object over the same handle.
        auto fresh = std::make_shared<VFence>(*this, t->fence, t->id, VK_SUCCESS);
        t->fence   = VK_NULL_HANDLE;
        t          = std::move(fresh);
        slot       = &t;
        break;
      }
  }
  if (slot == nullptr) return nullptr;
  // A fence has to be unsignalled when it is submitted, and the stored status must agree, or a
  // waiter would take the previous submission's result for this one.
  vkAssert(vkResetFences(device.impl, 1, &(*slot)->fence));
  (*slot)->status = VK_NOT_READY;
  return *slot;
}

// Tries the cheapest source first: a finished fence, then a new one in an empty slot, then a wait
// until some pending one finishes. Null comes back when even that leaves no successful slot, for
// example when all of them hold errors; submit then reports a lost device.
std::shared_ptr<VFence> VDevice::aquireFence() {
  if (auto f = findAvailableFence()) return f;
  for (uint32_t i = 0; i < MaxFences; ++i) {
    auto& t = timeline.timepoint[i];
    if (t) continue;
    VkFenceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    VkFence f  = VK_NULL_HANDLE;
    vkAssert(vkCreateFence(device.impl, &info, nullptr, &f));
    t = std::make_shared<VFence>(*this, f, i, VK_NOT_READY);
    return t;
  }
  waitAny(uint64_t(-1));
  return findAvailableFence();
}

// Waits until at least one pending fence finishes, then refreshes the status of each pending slot.
// timeline.sync must be held, as the slots are read and written here. A timeout leaves them
// unchanged.
void VDevice::waitAny(uint64_t timeoutNs) {
  VkFence pending[MaxFences];
  uint32_t n = 0;
  for (auto& t : timeline.timepoint)
    if (t && t->fence != VK_NULL_HANDLE && t->status == VK_NOT_READY) pending[n++] = t->fence;
  if (n == 0) return;
  const VkResult r = vkWaitForFences(device.impl, n, pending, VK_FALSE, timeoutNs);
  if (r == VK_TIMEOUT) return;
  vkAssert(r);
  for (auto& t : timeline.timepoint)
    if (t && t->fence != VK_NULL_HANDLE && t->status == VK_NOT_READY) {
      const VkResult s = vkGetFenceStatus(device.impl, t->fence);
      // VK_NOT_READY is positive, VK_SUCCESS is 0 and errors are negative, so success and errors
      // are stored as they are.
      t->status        = s > 0 ? VK_NOT_READY : s;
    }
}

// Returns VK_SUCCESS, VK_NOT_READY after the timeout, or the fence's error. A null handle means
// that the slot was recycled, which happens only after success.
VkResult VDevice::waitFence(VFence& f, uint64_t timeoutMs) {
  std::unique_lock<std::mutex> lock(timeline.sync);
  if (f.fence == VK_NULL_HANDLE || f.status == VK_SUCCESS) return VK_SUCCESS;
  if (f.status < 0) return f.status;
  // A zero timeout is a plain poll that neither loops nor gives up the lock.
  if (timeoutMs == 0) {
    const VkResult s = vkGetFenceStatus(device.impl, f.fence);
    f.status         = s > 0 ? VK_NOT_READY : s;
    return f.status;
  }
  using Clock         = std::chrono::steady_clock;
  const bool infinite = timeoutMs > kInfiniteMs;
  const auto start    = Clock::now();
  const auto deadline = infinite ? Clock::time_point::max() : start + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    uint64_t leftNs = uint64_t(-1);
    if (!infinite) {
      const auto now = Clock::now();
      // The difference would be negative past the deadline and huge once unsigned, so it is cut to
      // 0, which still polls once.
      leftNs         = now >= deadline
                           ? 0
                           : uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now).count());
    }
    // This may return because another submission finished, so the loop checks f itself and goes
    // round again if it is still pending.
    waitAny(leftNs);
    // While the lock was released, another thread may have seen this fence finish and reused its
    // handle.
    if (f.fence == VK_NULL_HANDLE) return VK_SUCCESS;
    if (f.status == VK_SUCCESS || f.status < 0) return f.status;
    if (!infinite) {
      const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
      if (uint64_t(spent) >= timeoutMs) return VK_NOT_READY;
    }
    // Lets other threads submit between passes.
    lock.unlock();
    // A mutex need not be fair, so this thread could retake it before a waiting submitter wakes
    // up. It yields while submitters are counted, but for 50 ms at most, so a steady stream of
    // them cannot hold it here forever.
    const auto handOff = Clock::now() + std::chrono::milliseconds(50);
    while (timeline.submitters.load(std::memory_order_acquire) > 0 && Clock::now() < handOff) sched_yield();
    lock.lock();
  }
}

std::shared_ptr<VFence> VDevice::submit(VCommandBuffer& cmd) {
  size_t waitCount = 0;
  // The first pass marks and counts newly acquired images, which gives the size of the arrays; the
  // second collects their semaphores.
  for (auto* s : cmd.swapchainSync)
    if (s->state == VSwapchain::S_Pending) {
      s->state = VSwapchain::S_Aquired;
      ++waitCount;
    }
  StackArray<VkSemaphore, 32> waitSem(waitCount);
  StackArray<VkPipelineStageFlags, 32> waitStages(waitCount);
  size_t w = 0;
  for (auto* s : cmd.swapchainSync)
    if (s->state == VSwapchain::S_Aquired && w < waitCount) {
      // Leaving S_Aquired keeps a later submit from waiting on the same semaphore again, as one
      // wait uses up its signal.
      s->state      = VSwapchain::S_Draw;
      waitSem[w]    = s->acquire;
      // Only colour output has to wait for the image; earlier stages may start before it is
      // available.
      waitStages[w] = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
      ++w;
    }

  std::unique_lock<std::mutex> guard(timeline.sync, std::defer_lock);
  {
    // Counts this thread as a submitter just while it waits for the lock, which is what waitFence
    // looks at before retaking it. The destructor lowers the count even if locking throws.
    struct Waiting {
      std::atomic<uint32_t>& n;
      explicit Waiting(std::atomic<uint32_t>& n) : n(n) { n.fetch_add(1, std::memory_order_acq_rel); }
      ~Waiting() { n.fetch_sub(1, std::memory_order_acq_rel); }
    } waiting(timeline.submitters);
    guard.lock();
  }
  auto fence = aquireFence();
  if (!fence) throw DeviceLostException();

  const size_t chunkCount = cmd.chunks.size();
  StackArray<VkCommandBuffer, MaxCmdChunks> cmdBuf(chunkCount);
  size_t c = 0;
  // Chunks are submitted in recording order, all in one batch under one fence.
  cmd.chunks.forEach([&](VCommandBuffer::Chunk& ch) { cmdBuf[c++] = ch.impl; });

  // The newer call is used whenever it was loaded. Both branches pass the same semaphores, stages
  // and command buffers.
  if (vkQueueSubmit2 != nullptr) {
    StackArray<VkSemaphoreSubmitInfoKHR, 32> semInfo(w);
    StackArray<VkCommandBufferSubmitInfoKHR, MaxCmdChunks> cmdInfo(chunkCount);
    for (size_t i = 0; i < w; ++i) {
      semInfo[i]           = vkStruct<VkSemaphoreSubmitInfoKHR>(VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO_KHR);
      semInfo[i].semaphore = waitSem[i];
      semInfo[i].stageMask = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT_KHR;
      semInfo[i].deviceIndex = 0;
    }
    for (size_t i = 0; i < chunkCount; ++i) {
      cmdInfo[i] = vkStruct<VkCommandBufferSubmitInfoKHR>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO_KHR);
      cmdInfo[i].commandBuffer = cmdBuf[i];
    }
    VkSubmitInfo2KHR sub       = vkStruct<VkSubmitInfo2KHR>(VK_STRUCTURE_TYPE_SUBMIT_INFO_2_KHR);
    sub.waitSemaphoreInfoCount = uint32_t(w);
    sub.pWaitSemaphoreInfos    = semInfo.data();
    sub.commandBufferInfoCount = uint32_t(chunkCount);
    sub.pCommandBufferInfos    = cmdInfo.data();
    graphicsQueue->submit(1, &sub, fence->fence, vkQueueSubmit2);
  } else {
    VkSubmitInfo sub       = vkStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    sub.waitSemaphoreCount = uint32_t(w);
    sub.pWaitSemaphores    = waitSem.data();
    // Entry i is the stage that waits for semaphore i, so the two arrays must stay in step.
    sub.pWaitDstStageMask  = waitStages.data();
    sub.commandBufferCount = uint32_t(chunkCount);
    sub.pCommandBuffers    = cmdBuf.data();
    graphicsQueue->submit(1, &sub, fence->fence);
  }
  // The slot keeps a reference too, so the use count stays above 1 until the caller drops the
  // fence.
  return fence;
}

void VDevice::waitIdle() {
  std::unique_lock<std::mutex> locks[3];
  size_t n = 0;
  // vkDeviceWaitIdle counts as a use of every queue, so their mutexes are all taken first. Taking
  // them in array order keeps two concurrent calls from blocking each other.
  for (auto& q : queues)
    if (q.impl != VK_NULL_HANDLE) locks[n++] = std::unique_lock<std::mutex>(q.sync);
  vkDeviceWaitIdle(device.impl);
  while (n > 0) locks[--n].unlock();
}

VSwapchain::SwapChainSupport VDevice::querySwapChainSupport(VkPhysicalDevice pdev, VkSurfaceKHR surface) {
  VSwapchain::SwapChainSupport s;
  vkAssert(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(pdev, surface, &s.capabilities));
  // A list that grew between the count and the fill comes back incomplete; what was filled is kept.
  auto fill = [](auto& out, auto query) {
    uint32_t n = 0;
    vkAssert(query(&n, nullptr));
    out.resize(n);
    // An empty list needs no second call.
    if (n > 0) {
      const VkResult r = query(&n, out.data());
      if (r != VK_INCOMPLETE) vkAssert(r);
    }
    out.resize(n);
  };
  fill(s.formats, [&](uint32_t* n, VkSurfaceFormatKHR* f) {
    return vkGetPhysicalDeviceSurfaceFormatsKHR(pdev, surface, n, f);
  });
  fill(s.presentModes, [&](uint32_t* n, VkPresentModeKHR* m) {
    return vkGetPhysicalDeviceSurfacePresentModesKHR(pdev, surface, n, m);
  });
  return s;
}

// Creates the placeholder on first use under a mutex of its own. If the allocation throws, impl
// stays null and the next call tries again. The reference stays valid as long as the device.
VBuffer& VDevice::dummySsbo() {
  std::lock_guard<std::mutex> guard(syncSsbo);
  if (dummySsboVal.impl == VK_NULL_HANDLE)
    dummySsboVal = allocator.alloc(nullptr, 4, MemUsage::StorageBuffer, BufferHeap::Device);
  return dummySsboVal;
}

}  // namespace Vantor::Detail
