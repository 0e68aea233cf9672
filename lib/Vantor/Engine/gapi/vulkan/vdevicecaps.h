#pragma once

#include <Vantor/gapi/vulkan/vdevice.h>
#include <Vantor/gapi/vulkan/vstruct.h>

#include <vector>

// The rules that fill a device's capability record, as plain functions over the answers a driver
// gives, so that rules no installed driver shows can be checked on made-up answers.
namespace Vantor::Detail::DeviceCaps {

// The answers of the extended feature and property queries; only the structures whose extension
// flag is set are asked for, the others stay zero.
struct FeatureAnswers {
  VkPhysicalDeviceSynchronization2FeaturesKHR sync2 = vkStruct<VkPhysicalDeviceSynchronization2FeaturesKHR>(
      VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SYNCHRONIZATION_2_FEATURES_KHR);
  VkPhysicalDeviceBufferDeviceAddressFeaturesKHR bda =
      vkStruct<VkPhysicalDeviceBufferDeviceAddressFeaturesKHR>(
          VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_BUFFER_DEVICE_ADDRESS_FEATURES_KHR);
  VkPhysicalDeviceRayQueryFeaturesKHR rayQuery =
      vkStruct<VkPhysicalDeviceRayQueryFeaturesKHR>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_QUERY_FEATURES_KHR);
  VkPhysicalDeviceAccelerationStructureFeaturesKHR asFeatures =
      vkStruct<VkPhysicalDeviceAccelerationStructureFeaturesKHR>(
          VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR);
  VkPhysicalDeviceDynamicRenderingFeaturesKHR dynRendering =
      vkStruct<VkPhysicalDeviceDynamicRenderingFeaturesKHR>(
          VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DYNAMIC_RENDERING_FEATURES_KHR);
  VkPhysicalDeviceMeshShaderFeaturesEXT meshShader = vkStruct<VkPhysicalDeviceMeshShaderFeaturesEXT>(
      VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MESH_SHADER_FEATURES_EXT);
  VkPhysicalDeviceDescriptorIndexingFeaturesEXT indexing =
      vkStruct<VkPhysicalDeviceDescriptorIndexingFeaturesEXT>(
          VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DESCRIPTOR_INDEXING_FEATURES_EXT);
  VkPhysicalDeviceVulkanMemoryModelFeaturesKHR memoryModel =
      vkStruct<VkPhysicalDeviceVulkanMemoryModelFeaturesKHR>(
          VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_MEMORY_MODEL_FEATURES_KHR);

  VkPhysicalDeviceAccelerationStructurePropertiesKHR asProps =
      vkStruct<VkPhysicalDeviceAccelerationStructurePropertiesKHR>(
          VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_PROPERTIES_KHR);
  VkPhysicalDeviceMeshShaderPropertiesEXT meshProps = vkStruct<VkPhysicalDeviceMeshShaderPropertiesEXT>(
      VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MESH_SHADER_PROPERTIES_EXT);
  VkPhysicalDeviceDescriptorIndexingPropertiesEXT indexingProps =
      vkStruct<VkPhysicalDeviceDescriptorIndexingPropertiesEXT>(
          VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DESCRIPTOR_INDEXING_PROPERTIES_EXT);

  // Links the structures the flags of `props` ask for behind the two heads.
  void link(const VDevice::VkProps& props, VkPhysicalDeviceFeatures2& features,
            VkPhysicalDeviceProperties2& properties);
};

// Sets the extension flags from the listed names. `mask` is the capability mask.
void applyExtensions(VDevice::VkProps& props, const std::vector<VkExtensionProperties>& ext,
                     bool hasDeviceFeatures2, uint32_t mask);
// Basic properties, descriptor limits and the Props fields of properties, limits and core features.
void applyProperties(VDevice::VkProps& props, const VkPhysicalDeviceProperties& p,
                     const VkPhysicalDeviceFeatures& f);
// What the extended queries confirm or replace.
void applyFeatureAnswers(VDevice::VkProps& props, const FeatureAnswers& a);
// `optimal[f]` are the optimal-tiling features of TextureFormat f, for f below Last.
void applyFormatFeatures(VDevice::VkProps& props, const VkFormatFeatureFlags* optimal);
// `present[i]` tells whether family i can present.
void applyQueueFamilies(VDevice::VkProps& props, const std::vector<VkQueueFamilyProperties>& families,
                        const std::vector<bool>& present);

}  // namespace Vantor::Detail::DeviceCaps

namespace Vantor::Detail {
VANTOR_API VkFormat nativeFormat(TextureFormat f);
}
