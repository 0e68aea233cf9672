/*
 * Maps each binding class to one Vulkan descriptor type; read-only and read-write variants share a
 * type, because Vulkan's descriptor types do not tell them apart.
 */
#include "vdescriptortype.h"

namespace Vantor::Detail {

VkDescriptorType descriptorType(ShaderReflection::Class cls) {
  switch (cls) {
    case ShaderReflection::Ubo:
      return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    case ShaderReflection::Texture:
      return VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    case ShaderReflection::Image:
      return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    case ShaderReflection::Sampler:
      return VK_DESCRIPTOR_TYPE_SAMPLER;
    case ShaderReflection::SsboR:
    case ShaderReflection::SsboRW:
      return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    case ShaderReflection::ImgR:
    case ShaderReflection::ImgRW:
      return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    case ShaderReflection::Tlas:
      return VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR;
    // These are listed instead of using a default label, so compilers can warn when a new class
    // has no case.
    case ShaderReflection::Push:
    case ShaderReflection::Count:
      break;
  }
  return VK_DESCRIPTOR_TYPE_MAX_ENUM;
}

}  // namespace Vantor::Detail
