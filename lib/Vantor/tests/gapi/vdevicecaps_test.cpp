/*
 * Feeds made-up driver answers into DeviceCaps and checks the VkProps record that comes out, so no
 * Vulkan device is needed. The record is filled in steps: applyExtensions sets flags from the
 * extension list, then applyFeatureAnswers confirms or clears them and replaces limits.
 * Properties, format features and queue families each have a step of their own. The last tests go
 * the other way, from a record to the extensions and core features to be enabled.
 */
#include <Vantor/gapi/vulkan/vcapabilitymask.h>
#include <Vantor/gapi/vulkan/vdevicecaps.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Vantor;
using namespace Vantor::Detail;
using Props = VDevice::VkProps;

namespace {

// Builds the list a driver would report. The struct is zeroed and at most size - 1 characters are
// copied, so the last byte stays 0 and every name is terminated.
std::vector<VkExtensionProperties> extensions(std::initializer_list<const char*> names) {
  std::vector<VkExtensionProperties> ext;
  for (auto* n : names) {
    VkExtensionProperties e{};
    std::strncpy(e.extensionName, n, sizeof(e.extensionName) - 1);
    ext.push_back(e);
  }
  return ext;
}

// Holds the extensions behind each flag tested below, so one list can switch everything on. A name
// removed here makes the flag tests fail. As a namespace-scope constant the list keeps its array
// alive for the whole run.
const std::initializer_list<const char*> everyExtension = {"VK_KHR_get_memory_requirements2",
                                                           "VK_KHR_dedicated_allocation",
                                                           "VK_KHR_synchronization2",
                                                           "VK_KHR_buffer_device_address",
                                                           "VK_KHR_spirv_1_4",
                                                           "VK_KHR_acceleration_structure",
                                                           "VK_KHR_deferred_host_operations",
                                                           "VK_KHR_ray_query",
                                                           "VK_EXT_mesh_shader",
                                                           "VK_EXT_descriptor_indexing",
                                                           "VK_KHR_dynamic_rendering",
                                                           "VK_KHR_fragment_shader_barycentric",
                                                           "VK_EXT_robustness2",
                                                           "VK_EXT_debug_marker",
                                                           "VK_EXT_load_store_op_none",
                                                           "VK_KHR_maintenance1",
                                                           "VK_KHR_vulkan_memory_model"};

// Runs the same rows against the full list and an empty one, each with and without the extended
// query.
TEST(DeviceCapsExtensions, FlagsFollowTheListAndTheExtendedQuery) {
  // A pointer to member lets one loop read a different flag per row. needsProps2 marks the flags
  // that stay off without the extended query, even when their extension is listed.
  struct Row {
    const char* name;
    bool Props::*flag;
    bool needsProps2;
  } rows[] = {
      {"hasMemRq2", &Props::hasMemRq2, false},
      {"hasDedicatedAlloc", &Props::hasDedicatedAlloc, false},
      {"hasSync2", &Props::hasSync2, true},
      {"hasDeviceAddress", &Props::hasDeviceAddress, true},
      {"hasSpirv_1_4", &Props::hasSpirv_1_4, true},
      {"hasDescIndexing", &Props::hasDescIndexing, true},
      {"hasDynRendering", &Props::hasDynRendering, true},
      {"hasBarycentrics", &Props::hasBarycentrics, true},
      {"hasRobustness2", &Props::hasRobustness2, true},
      {"hasDebugMarker", &Props::hasDebugMarker, false},
      {"hasStoreOpNone", &Props::hasStoreOpNone, false},
      {"hasMaintenance1", &Props::hasMaintenance1, false},
      {"memoryModel", &Props::memoryModel, false},
  };
  const auto all = extensions(everyExtension);
  for (bool f2 : {false, true}) {
    Props p;
    // The last argument is the mask of capabilities to switch off; 0 leaves everything on.
    DeviceCaps::applyExtensions(p, all, f2, 0);
    // With f2 false, hasSync2 is expected off although its extension is listed, while hasMemRq2 is
    // on in both rounds.
    for (auto& r : rows) EXPECT_EQ(p.*r.flag, f2 || !r.needsProps2) << r.name << " props2=" << f2;
    EXPECT_EQ(p.raytracing.rayQuery, f2);
    EXPECT_EQ(p.meshlets.meshShader, f2);

    Props none;
    // An empty list must leave every flag off, whatever f2 says.
    DeviceCaps::applyExtensions(none, {}, f2, 0);
    for (auto& r : rows) EXPECT_FALSE(none.*r.flag) << r.name;
  }
}

TEST(DeviceCapsExtensions, RayQueryNeedsAllThreeAndTheMaskSwitchesFlagsOff) {
  Props p;
  // VK_KHR_deferred_host_operations is left out, so two of the three extensions are not enough.
  DeviceCaps::applyExtensions(p, extensions({"VK_KHR_acceleration_structure", "VK_KHR_ray_query"}), true, 0);
  EXPECT_FALSE(p.raytracing.rayQuery);

  const auto all = extensions(everyExtension);
  struct Row {
    uint32_t mask;
    bool Props::*flag;
  } rows[] = {{CapabilityMask::DynRendering, &Props::hasDynRendering},
              {CapabilityMask::Sync2, &Props::hasSync2},
              {CapabilityMask::Robustness2, &Props::hasRobustness2},
              {CapabilityMask::DebugMarker, &Props::hasDebugMarker}};
  for (auto& r : rows) {
    Props m;
    // The list is complete, so a flag that is off can only be the work of the mask; hasMemRq2
    // staying on shows that the mask does not clear everything.
    DeviceCaps::applyExtensions(m, all, true, r.mask);
    EXPECT_FALSE(m.*r.flag) << r.mask;
    EXPECT_TRUE(m.hasMemRq2);
  }
}

TEST(DeviceCapsFeatures, ExtendedAnswersConfirmFlagsAndReplaceLimits) {
  Props p;
  // Comes first because the answers only confirm or clear what the extension list has made
  // possible.
  DeviceCaps::applyExtensions(p, extensions(everyExtension), true, 0);
  DeviceCaps::FeatureAnswers a;
  a.sync2.synchronization2                                           = VK_TRUE;
  // The extension is listed but the feature is refused, so hasDynRendering, set by the call above,
  // has to go off again.
  a.dynRendering.dynamicRendering                                    = VK_FALSE;
  a.bda.bufferDeviceAddress                                          = VK_TRUE;
  a.rayQuery.rayQuery                                                = VK_TRUE;
  a.meshShader.meshShader                                            = VK_TRUE;
  a.meshShader.taskShader                                            = VK_TRUE;
  a.meshProps.maxMeshWorkGroupCount[1]                               = 77;
  a.asProps.minAccelerationStructureScratchOffsetAlignment           = 128;
  a.indexing.runtimeDescriptorArray                                  = VK_TRUE;
  a.indexing.shaderSampledImageArrayNonUniformIndexing               = VK_TRUE;
  a.indexing.shaderStorageBufferArrayNonUniformIndexing              = VK_TRUE;
  a.indexing.descriptorBindingSampledImageUpdateAfterBind            = VK_TRUE;
  // The one missing piece: the other indexing answers are yes, and this single no keeps
  // nonUniformIndexing off.
  a.indexing.descriptorBindingStorageBufferUpdateAfterBind           = VK_FALSE;
  a.indexingProps.maxPerStageDescriptorUpdateAfterBindSamplers       = 10;
  a.indexingProps.maxDescriptorSetUpdateAfterBindSamplers            = 20;
  a.indexingProps.maxDescriptorSetUpdateAfterBindStorageImages       = 900;
  a.indexingProps.maxPerStageDescriptorUpdateAfterBindSampledImages  = 5;
  a.asFeatures.descriptorBindingAccelerationStructureUpdateAfterBind = VK_TRUE;
  a.asProps.maxDescriptorSetAccelerationStructures                   = 1000;
  DeviceCaps::applyFeatureAnswers(p, a);
  EXPECT_TRUE(p.hasSync2);
  EXPECT_FALSE(p.hasDynRendering);
  EXPECT_TRUE(p.hasDeviceAddress);
  EXPECT_TRUE(p.raytracing.rayQuery);
  EXPECT_TRUE(p.meshlets.meshShader);
  EXPECT_TRUE(p.meshlets.taskShader);
  // Vulkan's arrays map to vector components by index, so element 1 is y.
  EXPECT_EQ(p.meshlets.maxGroups.y, 77);
  EXPECT_EQ(p.accelerationStructureScratchOffsetAlignment, 128u);
  EXPECT_FALSE(p.descriptors.nonUniformIndexing);
  // The larger of the reported limits counts: 20 over 10 for samplers, and 1000 from the
  // acceleration structures over 900 from the storage images.
  EXPECT_EQ(p.descriptors.maxSamplers, 20u);
  EXPECT_EQ(p.descriptors.maxTexture, 5u);
  EXPECT_EQ(p.descriptors.maxStorage, 1000u);

  a.indexing.descriptorBindingStorageBufferUpdateAfterBind = VK_TRUE;
  // Starts from the record in which nonUniformIndexing is already false. It has to turn true, so
  // the new answers decide and not the earlier value.
  Props q                                                  = p;
  DeviceCaps::applyFeatureAnswers(q, a);
  EXPECT_TRUE(q.descriptors.nonUniformIndexing);

  // With the extended query but no mesh-shader extension the mesh limits are all 0.
  Props noMesh;
  DeviceCaps::applyExtensions(noMesh, extensions({"VK_KHR_synchronization2"}), true, 0);
  DeviceCaps::applyFeatureAnswers(noMesh, DeviceCaps::FeatureAnswers());
  EXPECT_EQ(noMesh.meshlets.maxGroups, IVec3(0, 0, 0));
  EXPECT_EQ(noMesh.meshlets.maxGroupSize, IVec3(0, 0, 0));
  // The extension was listed, but the default answers do not confirm the feature.
  EXPECT_FALSE(noMesh.hasSync2);
  // A fresh record starts at 65535, so the zeros above were written by applyFeatureAnswers and are
  // not leftovers.
  EXPECT_EQ(Props().meshlets.maxGroups, IVec3(65535, 65535, 65535));
}

// A driver should be asked only about structures whose extension it lists, so the chain must hold
// exactly those.
TEST(DeviceCapsFeatures, OnlyListedStructuresAreLinked) {
  Props p;
  DeviceCaps::applyExtensions(p, extensions({"VK_KHR_synchronization2", "VK_EXT_mesh_shader"}), true, 0);
  DeviceCaps::FeatureAnswers a;
  VkPhysicalDeviceFeatures2 ft{};
  VkPhysicalDeviceProperties2 pt{};
  // Chains members of a into ft and pt. The pointers lead into a, so it must outlive both and must
  // not be moved while they are in use.
  a.link(p, ft, pt);
  std::vector<VkStructureType> features, properties;
  // Every structure in a pNext chain begins with sType and pNext, so VkBaseOutStructure can walk
  // the chain without knowing the real types.
  for (auto* s = static_cast<VkBaseOutStructure*>(ft.pNext); s != nullptr; s = s->pNext)
    features.push_back(s->sType);
  for (auto* s = static_cast<VkBaseOutStructure*>(pt.pNext); s != nullptr; s = s->pNext)
    properties.push_back(s->sType);
  // Synchronization2 comes first, then mesh shader. The order is compared as well, so a reordered
  // chain fails.
  EXPECT_EQ(features,
            (std::vector<VkStructureType>{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SYNCHRONIZATION_2_FEATURES_KHR,
                                          VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MESH_SHADER_FEATURES_EXT}));
  // Synchronization2 brings a feature structure but no property structure, which leaves one entry
  // here.
  EXPECT_EQ(properties,
            (std::vector<VkStructureType>{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MESH_SHADER_PROPERTIES_EXT}));
}

TEST(DeviceCapsProperties, TheRecordMapsPropertiesLimitsAndFeatures) {
  // Both structures start at zero, so any limit or feature that is not set below reads as 0 or
  // false.
  VkPhysicalDeviceProperties pr{};
  VkPhysicalDeviceFeatures f{};
  std::strcpy(pr.deviceName, "Made-up GPU");
  pr.deviceType                                = VK_PHYSICAL_DEVICE_TYPE_CPU;
  pr.vendorID                                  = 0x1234;
  pr.limits.maxVertexInputAttributes           = 29;
  pr.limits.maxVertexInputBindingStride        = 4000;
  pr.limits.maxDrawIndexedIndexValue           = 0xFFFFFFFF;
  pr.limits.minStorageBufferOffsetAlignment    = 64;
  pr.limits.maxClipDistances                   = 8;
  pr.limits.maxCullDistances                   = 6;
  pr.limits.maxCombinedClipAndCullDistances    = 7;
  pr.limits.maxViewportDimensions[0]           = 8192;
  pr.limits.maxViewportDimensions[1]           = 4096;
  pr.limits.maxComputeWorkGroupSize[2]         = 32;
  pr.limits.maxImageDimension2D                = 16384;
  pr.limits.maxSamplerAnisotropy               = 16;
  pr.limits.maxPerStageDescriptorSamplers      = 16;
  pr.limits.maxDescriptorSetSamplers           = 96;
  pr.limits.maxPerStageDescriptorStorageImages = 300;
  pr.limits.maxDescriptorSetStorageBuffers     = 200;
  f.samplerAnisotropy                          = VK_TRUE;
  f.tessellationShader                         = VK_TRUE;
  f.geometryShader                             = VK_TRUE;
  f.fragmentStoresAndAtomics                   = VK_TRUE;

  Props p;
  DeviceCaps::applyProperties(p, pr, f);
  EXPECT_STREQ(p.name, "Made-up GPU");
  EXPECT_EQ(p.type, DeviceType::Cpu);
  EXPECT_EQ(p.vbo.maxAttribs, 29u);
  EXPECT_EQ(p.vbo.maxStride, 4000u);
  EXPECT_EQ(p.ibo.maxValue, 0xFFFFFFFFu);
  EXPECT_EQ(p.ssbo.offsetAlign, 64u);
  // The smallest of the three limits set above, 8, 6 and 7.
  EXPECT_EQ(p.render.maxClipCullDistances, 6u);
  EXPECT_EQ(p.render.maxViewportSize, Size(8192, 4096));
  EXPECT_EQ(p.compute.maxGroupSize.z, 32);
  EXPECT_EQ(p.tex2d.maxSize, 16384u);
  EXPECT_TRUE(p.anisotropy);
  EXPECT_EQ(p.maxAnisotropy, 16.0f);
  EXPECT_TRUE(p.tesselationShader);
  EXPECT_TRUE(p.geometryShader);
  // vertexPipelineStoresAndAtomics was left at 0 while the fragment one is set, so swapping the
  // two would be noticed.
  EXPECT_FALSE(p.storeAndAtomicVs);
  EXPECT_TRUE(p.storeAndAtomicFs);
  // The reported limits are 0 here and become 1, so code that rounds to a multiple of them never
  // divides by zero.
  EXPECT_EQ(p.nonCoherentAtomSize, 1u);
  EXPECT_EQ(p.bufferImageGranularity, 1u);
  // The larger of the per-stage and per-set limits: 96 over 16 for samplers. For storage it is the
  // per-stage 300 over the 200 per set, so neither kind wins by default.
  EXPECT_EQ(p.descriptors.maxSamplers, 96u);
  EXPECT_EQ(p.descriptors.maxStorage, 300u);
  EXPECT_FALSE(p.indirect.firstVertex);

  // Checks the remaining device types. OTHER and a value the enum does not have both become
  // Unknown.
  struct TypeRow {
    VkPhysicalDeviceType vk;
    DeviceType type;
  } types[] = {{VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, DeviceType::Integrated},
               {VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, DeviceType::Discrete},
               {VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU, DeviceType::Virtual},
               {VK_PHYSICAL_DEVICE_TYPE_OTHER, DeviceType::Unknown},
               {VkPhysicalDeviceType(77), DeviceType::Unknown}};
  for (auto& t : types) {
    pr.deviceType = t.vk;
    Props q;
    DeviceCaps::applyProperties(q, pr, f);
    EXPECT_EQ(q.type, t.type) << int(t.vk);
  }

  // For this vendor id both shader stages are reported as absent, although f still has the two
  // features set.
  pr.vendorID = 0x5143;
  Props qc;
  DeviceCaps::applyProperties(qc, pr, f);
  EXPECT_FALSE(qc.tesselationShader);
  EXPECT_FALSE(qc.geometryShader);
}

TEST(DeviceCapsFormats, MasksComeFromOptimalTilingFeatures) {
  // What a format needs at the least to be sampled: reading in a shader and copies in both
  // directions.
  constexpr VkFormatFeatureFlags sampled = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT |
                                           VK_FORMAT_FEATURE_TRANSFER_SRC_BIT |
                                           VK_FORMAT_FEATURE_TRANSFER_DST_BIT;
  constexpr VkFormatFeatureFlags blit = VK_FORMAT_FEATURE_BLIT_SRC_BIT | VK_FORMAT_FEATURE_BLIT_DST_BIT;
  // Indexed by TextureFormat; formats not assigned below keep 0 and so support nothing.
  VkFormatFeatureFlags f[size_t(TextureFormat::Last)] = {};
  f[size_t(TextureFormat::RGBA8)] = sampled | blit | VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT |
                                    VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;
  f[size_t(TextureFormat::RG8)]     = sampled;  // no blit: not sampling capable
  // No blit bits here or for DXT1, yet both are expected to be sampling capable: blitting is
  // demanded of plain colour formats such as RG8, not of depth or compressed ones.
  f[size_t(TextureFormat::Depth16)] = sampled | VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT;
  f[size_t(TextureFormat::DXT1)]    = sampled;
  f[size_t(TextureFormat::R32U)] =
      VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT | VK_FORMAT_FEATURE_STORAGE_IMAGE_ATOMIC_BIT;
  // The atomic bit without the storage bit must not count, which is the difference from R32U
  // above.
  f[size_t(TextureFormat::R32F)] = VK_FORMAT_FEATURE_STORAGE_IMAGE_ATOMIC_BIT;
  Props p;
  DeviceCaps::applyFormatFeatures(p, f);
  EXPECT_TRUE(p.hasSamplerFormat(TextureFormat::RGBA8));
  EXPECT_FALSE(p.hasSamplerFormat(TextureFormat::RG8));
  EXPECT_TRUE(p.hasSamplerFormat(TextureFormat::Depth16));
  EXPECT_TRUE(p.hasSamplerFormat(TextureFormat::DXT1));
  EXPECT_TRUE(p.hasAttachFormat(TextureFormat::RGBA8));
  EXPECT_TRUE(p.hasDepthFormat(TextureFormat::Depth16));
  EXPECT_FALSE(p.hasDepthFormat(TextureFormat::RGBA8));
  EXPECT_TRUE(p.hasStorageFormat(TextureFormat::R32U));
  EXPECT_TRUE(p.hasAtomicFormat(TextureFormat::R32U));
  EXPECT_FALSE(p.hasAtomicFormat(TextureFormat::R32F));
  EXPECT_TRUE(p.hasFilteredFormat(TextureFormat::RGBA8));
  EXPECT_FALSE(p.hasFilteredFormat(TextureFormat::Depth16));
}

TEST(DeviceCapsQueues, FamilyChoice) {
  // Builds a queue family with one queue unless told otherwise; a count of 0 makes a family that
  // exists but cannot be used.
  auto fam = [](VkQueueFlags flags, uint32_t count = 1) {
    VkQueueFamilyProperties q{};
    q.queueFlags = flags;
    q.queueCount = count;
    return q;
  };
  constexpr VkQueueFlags gc = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;
  // present[i] tells whether families[i] can present. The last two numbers are the expected
  // indices, with NoFamily where nothing fits.
  struct Row {
    const char* name;
    std::vector<VkQueueFamilyProperties> families;
    std::vector<bool> present;
    // A graphics family must offer compute as well, so graphics and compute split over two
    // families yield NoFamily. Presenting needs neither: in "split" the transfer family is chosen.
    // Where several families qualify the last one wins, as "two universal" gives 1 and 1, and a
    // family without queues is passed over even when it comes last.
    uint32_t graphics, presentFam;
  } rows[] = {
      {"split", {fam(gc), fam(VK_QUEUE_TRANSFER_BIT)}, {false, true}, 0, 1},
      {"two universal", {fam(gc), fam(gc)}, {true, true}, 1, 1},
      {"empty family ignored", {fam(gc), fam(gc, 0)}, {true, true}, 0, 0},
      {"graphics without compute",
       {fam(VK_QUEUE_GRAPHICS_BIT), fam(VK_QUEUE_COMPUTE_BIT)},
       {true, true},
       VDevice::NoFamily,
       1},
      {"nothing presents", {fam(gc)}, {false}, 0, VDevice::NoFamily},
  };
  for (auto& r : rows) {
    Props p;
    DeviceCaps::applyQueueFamilies(p, r.families, r.present);
    EXPECT_EQ(p.graphicsFamily, r.graphics) << r.name;
    EXPECT_EQ(p.presentFamily, r.presentFam) << r.name;
  }
}

// The expected numbers are raw VkFormat values, so the table is checked against Vulkan's own
// numbering and not against names. Undefined, Last and a value beyond the enum must all give 0,
// VK_FORMAT_UNDEFINED.
TEST(NativeFormat, TableAndOutOfRange) {
  struct Row {
    TextureFormat f;
    int vk;
  } rows[] = {
      {TextureFormat::R8, 9},          {TextureFormat::RG8, 16},       {TextureFormat::RGB8, 23},
      {TextureFormat::RGBA8, 37},      {TextureFormat::R16, 70},       {TextureFormat::RG16, 77},
      {TextureFormat::RGB16, 84},      {TextureFormat::RGBA16, 91},    {TextureFormat::R32F, 100},
      {TextureFormat::RG32F, 103},     {TextureFormat::RGB32F, 106},   {TextureFormat::RGBA32F, 109},
      {TextureFormat::R32U, 98},       {TextureFormat::RG32U, 101},    {TextureFormat::RGB32U, 104},
      {TextureFormat::RGBA32U, 107},   {TextureFormat::Depth16, 124},  {TextureFormat::Depth24x8, 125},
      {TextureFormat::Depth24S8, 129}, {TextureFormat::Depth32F, 126}, {TextureFormat::DXT1, 133},
      {TextureFormat::DXT3, 135},      {TextureFormat::DXT5, 137},     {TextureFormat::R11G11B10UF, 122},
      {TextureFormat::RGBA16F, 97},    {TextureFormat::Undefined, 0},  {TextureFormat::Last, 0},
      {TextureFormat(250), 0}};
  for (auto& r : rows) EXPECT_EQ(int(nativeFormat(r.f)), r.vk) << formatName(r.f);
  // Asserted first, because the next line reads element 0.
  ASSERT_EQ(VDevice::requiredExtensions().size(), 1u);
  EXPECT_STREQ(VDevice::requiredExtensions()[0], "VK_KHR_swapchain");
}

TEST(DeviceExtensions, FollowTheFlagsInTheirOrder) {
  Props p;
  // A record without flags asks for the required extension alone. The vectors hold pointers, so
  // this compares addresses: deviceExtensions has to pass on the very pointer that
  // requiredExtensions returns.
  EXPECT_EQ(VDevice::deviceExtensions(p), std::vector<const char*>{VDevice::requiredExtensions()[0]});
  DeviceCaps::applyExtensions(p, extensions(everyExtension), true, 0);
  std::vector<std::string> got;
  // Copied into strings so that the comparison below is by text, not by address.
  for (auto* e : VDevice::deviceExtensions(p)) got.emplace_back(e);
  // The order is that of deviceExtensions and not of the driver's list: deferred host operations
  // come before acceleration structures, and the debug marker is last. VK_KHR_vulkan_memory_model
  // is listed by the driver and sets a flag, but is not among the names expected here.
  const std::vector<std::string> expected = {"VK_KHR_swapchain",
                                             "VK_KHR_get_memory_requirements2",
                                             "VK_KHR_dedicated_allocation",
                                             "VK_KHR_synchronization2",
                                             "VK_KHR_buffer_device_address",
                                             "VK_KHR_spirv_1_4",
                                             "VK_KHR_deferred_host_operations",
                                             "VK_KHR_acceleration_structure",
                                             "VK_KHR_ray_query",
                                             "VK_EXT_mesh_shader",
                                             "VK_EXT_descriptor_indexing",
                                             "VK_KHR_dynamic_rendering",
                                             "VK_KHR_fragment_shader_barycentric",
                                             "VK_EXT_robustness2",
                                             "VK_EXT_load_store_op_none",
                                             "VK_KHR_maintenance1",
                                             "VK_EXT_debug_marker"};
  EXPECT_EQ(got, expected);
}

}  // namespace

namespace {

// Turns every feature on in the input and counts how many get through, so a feature added by
// mistake is noticed even though no line names it.
TEST(DeviceFeatures, OnlyTheSevenCoreFeaturesAreTaken) {
  VkPhysicalDeviceFeatures all;
  // VkPhysicalDeviceFeatures consists of nothing but VkBool32 members, so it can be filled and
  // counted as an array. The loop writes every member, which is why the struct needs no
  // initialiser.
  auto* words = reinterpret_cast<VkBool32*>(&all);
  for (size_t i = 0; i < sizeof(all) / sizeof(VkBool32); ++i) words[i] = VK_TRUE;
  const VkPhysicalDeviceFeatures core = VDevice::coreFeatures(all);
  const auto* taken                   = reinterpret_cast<const VkBool32*>(&core);
  size_t on                           = 0;
  for (size_t i = 0; i < sizeof(core) / sizeof(VkBool32); ++i) on += taken[i] == VK_TRUE ? 1 : 0;
  // The count and the seven names below belong together: seven are on and these seven are among
  // them, so nothing else can be.
  EXPECT_EQ(on, 7u);
  EXPECT_TRUE(core.geometryShader && core.tessellationShader && core.fillModeNonSolid &&
              core.samplerAnisotropy && core.textureCompressionBC && core.vertexPipelineStoresAndAtomics &&
              core.fragmentStoresAndAtomics);
  EXPECT_FALSE(core.robustBufferAccess);
  // A feature the device lacks must stay off; the function selects from its input and does not
  // switch anything on.
  const VkPhysicalDeviceFeatures none = VDevice::coreFeatures(VkPhysicalDeviceFeatures{});
  EXPECT_FALSE(none.geometryShader);
}

}  // namespace
