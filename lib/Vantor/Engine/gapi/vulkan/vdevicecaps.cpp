/*
 * Turns raw Vulkan answers about a GPU into the engine's capability record, without making a
 * Vulkan call itself. The caller runs the queries and passes in the results, so each step works on
 * plain data. Order matters for the extended features: applyExtensions sets flags from the
 * extension list, FeatureAnswers::link uses them to choose which structs the query fills, and
 * applyFeatureAnswers then clears flags the driver did not confirm. applyProperties has to come
 * before applyFeatureAnswers, which overwrites some of its descriptor limits. The steps for
 * formats and queue families write separate fields and do not depend on the others.
 */
#include "vdevicecaps.h"

#include "vcapabilitymask.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace Vantor::Detail {

// Looks the format up by enum value, so the table must list its entries in exactly the order of
// TextureFormat.
VkFormat nativeFormat(TextureFormat f) {
  static const VkFormat table[] = {
      VK_FORMAT_UNDEFINED,
      VK_FORMAT_R8_UNORM,
      VK_FORMAT_R8G8_UNORM,
      VK_FORMAT_R8G8B8_UNORM,
      VK_FORMAT_R8G8B8A8_UNORM,
      VK_FORMAT_R16_UNORM,
      VK_FORMAT_R16G16_UNORM,
      VK_FORMAT_R16G16B16_UNORM,
      VK_FORMAT_R16G16B16A16_UNORM,
      VK_FORMAT_R32_SFLOAT,
      VK_FORMAT_R32G32_SFLOAT,
      VK_FORMAT_R32G32B32_SFLOAT,
      VK_FORMAT_R32G32B32A32_SFLOAT,
      VK_FORMAT_R32_UINT,
      VK_FORMAT_R32G32_UINT,
      VK_FORMAT_R32G32B32_UINT,
      VK_FORMAT_R32G32B32A32_UINT,
      VK_FORMAT_D16_UNORM,
      VK_FORMAT_X8_D24_UNORM_PACK32,
      VK_FORMAT_D24_UNORM_S8_UINT,
      VK_FORMAT_D32_SFLOAT,
      VK_FORMAT_BC1_RGBA_UNORM_BLOCK,
      VK_FORMAT_BC2_UNORM_BLOCK,
      VK_FORMAT_BC3_UNORM_BLOCK,
      VK_FORMAT_B10G11R11_UFLOAT_PACK32,
      VK_FORMAT_R16G16B16A16_SFLOAT,
  };
  // Catches an enum value added without a table entry, or the reverse. It compares counts alone,
  // so two swapped entries still compile and would give wrong formats.
  static_assert(sizeof(table) / sizeof(table[0]) == size_t(TextureFormat::Last));
  // Last itself and anything above it would read past the table, so they map to the undefined
  // format. The unsigned conversion also sends a negative value here.
  if (size_t(f) >= size_t(TextureFormat::Last)) return VK_FORMAT_UNDEFINED;
  return table[size_t(f)];
}

namespace DeviceCaps {

namespace {
// Compares whole names, so looking for VK_KHR_maintenance1 does not match a longer name that
// merely begins with it. An empty list yields false.
bool listed(const std::vector<VkExtensionProperties>& ext, std::string_view name) {
  for (auto& e : ext)
    if (name == e.extensionName) return true;
  return false;
}

// Appends one struct to a pNext list. The tail is taken by reference, so the next call continues
// from the struct just added. The cast relies on every Vulkan struct of this kind starting with
// sType and pNext. The pNext of the appended struct is left alone, so it must already be null if
// nothing follows.
void chain(void*& tail, void* next) {
  reinterpret_cast<VkBaseOutStructure*>(tail)->pNext = reinterpret_cast<VkBaseOutStructure*>(next);
  tail                                               = next;
}
}  // namespace

// A flag set here says that the extension is listed, and for some features that is only half the
// answer: applyFeatureAnswers later asks for the feature bit as well. Bits in mask switch a
// capability off even when the driver lists it, and no bit can switch one on.
void applyExtensions(VDevice::VkProps& props, const std::vector<VkExtensionProperties>& ext, bool f2,
                     uint32_t mask) {
  auto has                = [&](std::string_view n) { return listed(ext, n); };
  props.hasMemRq2         = has("VK_KHR_get_memory_requirements2");
  props.hasDedicatedAlloc = has("VK_KHR_dedicated_allocation");
  props.hasDebugMarker    = has("VK_EXT_debug_marker") && (mask & CapabilityMask::DebugMarker) == 0;
  props.hasStoreOpNone    = has("VK_EXT_load_store_op_none");
  props.hasMaintenance1   = has("VK_KHR_maintenance1");
  props.memoryModel       = has("VK_KHR_vulkan_memory_model");
  // Without the extended feature query, the flags below cannot be confirmed, so they keep the
  // values they came in with. The record therefore has to arrive reset, or results from an earlier
  // GPU would survive.
  if (!f2) return;
  props.hasSync2            = has("VK_KHR_synchronization2") && (mask & CapabilityMask::Sync2) == 0;
  props.hasDeviceAddress    = has("VK_KHR_buffer_device_address");
  props.hasSpirv_1_4        = has("VK_KHR_spirv_1_4");
  // The three extensions count as one capability: acceleration structures require deferred host
  // operations, and ray queries need a structure to trace. If one is absent, the flag is false.
  props.raytracing.rayQuery = has("VK_KHR_acceleration_structure") &&
                              has("VK_KHR_deferred_host_operations") && has("VK_KHR_ray_query");
  props.meshlets.meshShader = has("VK_EXT_mesh_shader");
  props.hasDescIndexing     = has("VK_EXT_descriptor_indexing");
  props.hasDynRendering     = has("VK_KHR_dynamic_rendering") && (mask & CapabilityMask::DynRendering) == 0;
  props.hasBarycentrics     = has("VK_KHR_fragment_shader_barycentric");
  props.hasRobustness2      = has("VK_EXT_robustness2") && (mask & CapabilityMask::Robustness2) == 0;
}

void applyProperties(VDevice::VkProps& props, const VkPhysicalDeviceProperties& p,
                     const VkPhysicalDeviceFeatures& f) {
  const auto& l                = p.limits;
  props.vendorID               = p.vendorID;
  // A reported 0 becomes 1, matching the defaults in VkProps, so that later alignment arithmetic
  // has no zero divisor.
  props.nonCoherentAtomSize    = l.nonCoherentAtomSize == 0 ? 1 : size_t(l.nonCoherentAtomSize);
  props.bufferImageGranularity = l.bufferImageGranularity == 0 ? 1 : size_t(l.bufferImageGranularity);

  props.descriptors.maxSamplers = std::max(l.maxPerStageDescriptorSamplers, l.maxDescriptorSetSamplers);
  props.descriptors.maxTexture =
      std::max(l.maxPerStageDescriptorSampledImages, l.maxDescriptorSetSampledImages);
  props.descriptors.maxStorage =
      std::max({l.maxPerStageDescriptorStorageBuffers, l.maxDescriptorSetStorageBuffers,
                l.maxPerStageDescriptorStorageImages, l.maxDescriptorSetStorageImages});

  // Copies as many bytes as the destination holds, so that array must not be larger than Vulkan's
  // 256-byte deviceName. The terminator written afterwards matters when the destination is
  // smaller, since a long name is then cut before its own terminator.
  std::memcpy(props.name, p.deviceName, sizeof(props.name));
  props.name[sizeof(props.name) - 1] = '\0';
  switch (p.deviceType) {
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
      props.type = DeviceType::Integrated;
      break;
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
      props.type = DeviceType::Discrete;
      break;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU:
      props.type = DeviceType::Virtual;
      break;
    case VK_PHYSICAL_DEVICE_TYPE_CPU:
      props.type = DeviceType::Cpu;
      break;
    default:
      props.type = DeviceType::Unknown;
      break;
  }
  props.vbo.maxAttribs             = l.maxVertexInputAttributes;
  props.vbo.maxStride              = l.maxVertexInputBindingStride;
  props.ibo.maxValue               = l.maxDrawIndexedIndexValue;
  props.ssbo.offsetAlign           = size_t(l.minStorageBufferOffsetAlignment);
  props.ssbo.maxRange              = l.maxStorageBufferRange;
  props.ubo.offsetAlign            = size_t(l.minUniformBufferOffsetAlignment);
  props.ubo.maxRange               = l.maxUniformBufferRange;
  props.push.maxRange              = l.maxPushConstantsSize;
  props.render.maxColorAttachments = l.maxColorAttachments;
  // The smallest of the three is a count that holds for clip distances, cull distances and their
  // sum limit alike. With limits of 8 clip, 0 cull and 8 combined, the result is 0.
  props.render.maxClipCullDistances =
      std::min({l.maxClipDistances, l.maxCullDistances, l.maxCombinedClipAndCullDistances});
  props.render.maxViewportSize = Size(int(l.maxViewportDimensions[0]), int(l.maxViewportDimensions[1]));
  props.compute.maxGroups      = IVec3(int(l.maxComputeWorkGroupCount[0]), int(l.maxComputeWorkGroupCount[1]),
                                       int(l.maxComputeWorkGroupCount[2]));
  props.compute.maxGroupSize   = IVec3(int(l.maxComputeWorkGroupSize[0]), int(l.maxComputeWorkGroupSize[1]),
                                       int(l.maxComputeWorkGroupSize[2]));
  props.compute.maxInvocations = int(l.maxComputeWorkGroupInvocations);
  props.compute.maxSharedMemory = l.maxComputeSharedMemorySize;
  props.tex2d.maxSize           = l.maxImageDimension2D;
  props.tex3d.maxSize           = l.maxImageDimension3D;
  // The limit on the next line is copied even if the feature is missing, so this flag has to be
  // checked before maxAnisotropy is used.
  props.anisotropy              = f.samplerAnisotropy != VK_FALSE;
  props.maxAnisotropy           = l.maxSamplerAnisotropy;
  // This vendor's drivers report both stages without running them reliably.
  const bool qualcomm     = p.vendorID == 0x5143;
  props.tesselationShader = !qualcomm && f.tessellationShader != VK_FALSE;
  props.geometryShader    = !qualcomm && f.geometryShader != VK_FALSE;
  props.storeAndAtomicVs  = f.vertexPipelineStoresAndAtomics != VK_FALSE;
  props.storeAndAtomicFs  = f.fragmentStoresAndAtomics != VK_FALSE;
}

// Builds two lists, one for features and one for properties, holding just the structs whose
// extension is present. With synchronization2 and mesh shaders alone, features leads to sync2 and
// then meshShader, while properties leads to meshProps. The lists point into this object, so it
// must stay alive and in place until the query is done and its answers are read.
void FeatureAnswers::link(const VDevice::VkProps& props, VkPhysicalDeviceFeatures2& features,
                          VkPhysicalDeviceProperties2& properties) {
  // Both tails start at the caller's head structs, whose pNext is overwritten by the first append;
  // a list with no appends leaves its head untouched.
  void* ft = &features;
  void* pt = &properties;
  if (props.hasSync2) chain(ft, &sync2);
  if (props.hasDeviceAddress) chain(ft, &bda);
  // Ray queries bring two feature structs but a single property struct, so the two lists grow at
  // different rates.
  if (props.raytracing.rayQuery) {
    chain(ft, &rayQuery);
    chain(ft, &asFeatures);
    chain(pt, &asProps);
  }
  if (props.hasDynRendering) chain(ft, &dynRendering);
  if (props.meshlets.meshShader) {
    chain(ft, &meshShader);
    chain(pt, &meshProps);
  }
  if (props.hasDescIndexing) {
    chain(ft, &indexing);
    chain(pt, &indexingProps);
  }
  if (props.memoryModel) chain(ft, &memoryModel);
}

// Combines the extension flags with what the driver wrote into the linked structs. For the first
// five flags the old value is part of the condition, so they can be cleared here but not turned
// on: a listed synchronization2 extension whose feature reads VK_FALSE ends as false, and a flag
// masked out earlier stays false.
void applyFeatureAnswers(VDevice::VkProps& props, const FeatureAnswers& a) {
  props.hasSync2            = props.hasSync2 && a.sync2.synchronization2 != VK_FALSE;
  props.hasDynRendering     = props.hasDynRendering && a.dynRendering.dynamicRendering != VK_FALSE;
  props.hasDeviceAddress    = props.hasDeviceAddress && a.bda.bufferDeviceAddress != VK_FALSE;
  props.raytracing.rayQuery = props.raytracing.rayQuery && a.rayQuery.rayQuery != VK_FALSE;
  props.meshlets.meshShader = props.meshlets.meshShader && a.meshShader.meshShader != VK_FALSE;
  props.meshlets.taskShader = a.meshShader.taskShader != VK_FALSE;

  const auto& m            = a.meshProps;
  props.meshlets.maxGroups = IVec3(int(m.maxMeshWorkGroupCount[0]), int(m.maxMeshWorkGroupCount[1]),
                                   int(m.maxMeshWorkGroupCount[2]));
  props.meshlets.maxGroupSize =
      IVec3(int(m.maxMeshWorkGroupSize[0]), int(m.maxMeshWorkGroupSize[1]), int(m.maxMeshWorkGroupSize[2]));
  // Copied without looking at rayQuery. If asProps was not linked, this takes over whatever the
  // struct was initialized with.
  props.accelerationStructureScratchOffsetAlignment =
      a.asProps.minAccelerationStructureScratchOffsetAlignment;

  // With runtime descriptor arrays, the limits for update-after-bind sets replace the ordinary
  // ones from applyProperties. Otherwise this block is skipped and those earlier limits stand.
  if (a.indexing.runtimeDescriptorArray != VK_FALSE) {
    const auto& f = a.indexing;
    // All four bits are needed: non-uniform indexing and update after bind, each for both sampled
    // images and storage buffers. One missing bit makes the whole flag false.
    props.descriptors.nonUniformIndexing =
        f.shaderSampledImageArrayNonUniformIndexing && f.shaderStorageBufferArrayNonUniformIndexing &&
        f.descriptorBindingSampledImageUpdateAfterBind && f.descriptorBindingStorageBufferUpdateAfterBind;
    const auto& p = a.indexingProps;
    props.descriptors.maxSamplers =
        std::max(p.maxPerStageDescriptorUpdateAfterBindSamplers, p.maxDescriptorSetUpdateAfterBindSamplers);
    props.descriptors.maxTexture = std::max(p.maxPerStageDescriptorUpdateAfterBindSampledImages,
                                            p.maxDescriptorSetUpdateAfterBindSampledImages);
    props.descriptors.maxStorage = std::max({p.maxPerStageDescriptorUpdateAfterBindStorageBuffers,
                                             p.maxDescriptorSetUpdateAfterBindStorageBuffers,
                                             p.maxPerStageDescriptorUpdateAfterBindStorageImages,
                                             p.maxDescriptorSetUpdateAfterBindStorageImages});
  }
  // Must follow the block above, because it starts from the maxStorage left there; in the other
  // order, that block would overwrite the result.
  if (a.asFeatures.descriptorBindingAccelerationStructureUpdateAfterBind != VK_FALSE) {
    props.descriptors.maxStorage =
        std::max({props.descriptors.maxStorage, a.asProps.maxDescriptorSetAccelerationStructures,
                  a.asProps.maxPerStageDescriptorAccelerationStructures});
  }
}

// Reads optimal by enum value, so the array needs an entry for each value below
// TextureFormat::Last, in enum order. The results are bit masks in which bit i stands for format
// i.
void applyFormatFeatures(VDevice::VkProps& props, const VkFormatFeatureFlags* optimal) {
  uint64_t smp = 0, att = 0, datt = 0, stor = 0, atom = 0, filt = 0;
  for (uint32_t i = 0; i < uint32_t(TextureFormat::Last); ++i) {
    const auto f      = TextureFormat(i);
    const auto ft     = optimal[i];
    // Depth and block-compressed formats are excused from the blit requirement below. The range
    // test depends on the depth formats being adjacent in the enum, so a new one has to be placed
    // between Depth16 and Depth32F.
    const bool noBlit = (f >= TextureFormat::Depth16 && f <= TextureFormat::Depth32F) ||
                        f == TextureFormat::DXT1 || f == TextureFormat::DXT3 || f == TextureFormat::DXT5;
    VkFormatFeatureFlags smpNeed = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_TRANSFER_SRC_BIT |
                                   VK_FORMAT_FEATURE_TRANSFER_DST_BIT;
    // Other formats must also support blits in both directions to count as sampled. Flags with
    // sampling and both transfers but no blit bits leave the sampled bit of an RGBA8 format clear,
    // yet set that of DXT1.
    if (!noBlit) smpNeed |= VK_FORMAT_FEATURE_BLIT_SRC_BIT | VK_FORMAT_FEATURE_BLIT_DST_BIT;
    const VkFormatFeatureFlags atomNeed =
        VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT | VK_FORMAT_FEATURE_STORAGE_IMAGE_ATOMIC_BIT;
    // The constant is widened before shifting, since a 32-bit one could not reach bits above 31.
    // The table in nativeFormat has 26 entries, so i stays well below 64.
    const uint64_t bit = uint64_t(1) << i;
    // Compared with the full mask because every bit is required; a plain non-zero test would
    // accept a format that has just one of them.
    if ((ft & smpNeed) == smpNeed) smp |= bit;
    if (ft & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT) att |= bit;
    if (ft & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) datt |= bit;
    if (ft & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT) stor |= bit;
    if ((ft & atomNeed) == atomNeed) atom |= bit;
    if (ft & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT) filt |= bit;
  }
  props.setSamplerFormats(smp);
  props.setAttachFormats(att);
  props.setDepthFormats(datt);
  props.setStorageFormats(stor);
  props.setAtomicFormats(atom);
  props.filteredLinearFormat = filt;
}

// Prefers one family that can do graphics, compute and presentation, and otherwise takes separate
// ones. Later matches overwrite earlier ones, so if families 0 and 2 both qualify, 2 is chosen. If
// family 0 has graphics and compute and family 1 can just present, the result is 0 and 1. A role
// without a match stays NoFamily, which the caller has to check.
void applyQueueFamilies(VDevice::VkProps& props, const std::vector<VkQueueFamilyProperties>& families,
                        const std::vector<bool>& present) {
  uint32_t presentF = VDevice::NoFamily, graphicsF = VDevice::NoFamily, universal = VDevice::NoFamily;
  for (uint32_t i = 0; i < families.size(); ++i) {
    const auto& q = families[i];
    if (q.queueCount == 0) continue;
    // A present list shorter than families is accepted, and the families beyond its end count as
    // unable to present.
    const bool canPresent = i < present.size() && present[i];
    // Graphics alone is not enough, since the graphics queue is also expected to run compute work.
    const bool gc = (q.queueFlags & VK_QUEUE_GRAPHICS_BIT) != 0 && (q.queueFlags & VK_QUEUE_COMPUTE_BIT) != 0;
    if (canPresent) presentF = i;
    if (gc) graphicsF = i;
    if (gc && canPresent) universal = i;
  }
  if (universal != VDevice::NoFamily) {
    props.graphicsFamily = universal;
    props.presentFamily  = universal;
  } else {
    props.graphicsFamily = graphicsF;
    props.presentFamily  = presentF;
  }
}

}  // namespace DeviceCaps
}  // namespace Vantor::Detail
