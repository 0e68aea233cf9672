#pragma once

#include <Vantor/gapi/shaderreflection.h>
#include <Vantor/utility/export.h>

#include <vulkan/vulkan.h>

#include <mutex>
#include <vector>

namespace Vantor::Detail {

class VDevice;

// Device-wide pipeline layouts, one per set layout and push block. They live until the device goes.
class VANTOR_API VPsoLayoutCache final {
 public:
  // What a pipeline layout is made of: set 0 and, for a push block of some size, one range.
  struct Description {
    VkPushConstantRange push = {};
    uint32_t pushCount       = 0;
  };

  explicit VPsoLayoutCache(VDevice& dev);
  VPsoLayoutCache(const VPsoLayoutCache&)            = delete;
  VPsoLayoutCache& operator=(const VPsoLayoutCache&) = delete;
  ~VPsoLayoutCache();

  VkPipelineLayout findLayout(const ShaderReflection::PushBlock& pb, VkDescriptorSetLayout lay);
  // The set layout comes from the device's set-layout cache.
  VkPipelineLayout findLayout(const ShaderReflection::PushBlock& pb, const ShaderReflection::LayoutDesc& lay);

  static Description describe(const ShaderReflection::PushBlock& pb);

 private:
  struct Layout {
    VkShaderStageFlags pushStage = 0;
    uint32_t pushSize            = 0;
    VkDescriptorSetLayout lay    = VK_NULL_HANDLE;
    VkPipelineLayout pLay        = VK_NULL_HANDLE;
  };

  VkPipelineLayout create(const ShaderReflection::PushBlock& pb, VkDescriptorSetLayout lay);

  VDevice& dev;
  std::mutex sync;
  std::vector<Layout> layouts;
};

}  // namespace Vantor::Detail
