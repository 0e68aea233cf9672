#pragma once

#include <Vantor/gapi/shaderreflection.h>
#include <Vantor/utility/export.h>

#include <vulkan/vulkan.h>

namespace Vantor::Detail {

class VDevice;

// Every Vulkan call the descriptor code makes goes through here, so tests can answer in the
// driver's place: pool exhaustion a driver never reports, failures of set and sampler creation, and
// the update-after-bind objects of drivers without descriptor indexing. The defaults call Vulkan.
class VANTOR_API VDescriptorCalls {
 public:
  VDescriptorCalls()                                   = default;
  VDescriptorCalls(const VDescriptorCalls&)            = delete;
  VDescriptorCalls& operator=(const VDescriptorCalls&) = delete;
  virtual ~VDescriptorCalls()                          = default;

  virtual VkResult createPool(VkDevice dev, const VkDescriptorPoolCreateInfo& info, VkDescriptorPool& out);
  virtual void destroyPool(VkDevice dev, VkDescriptorPool pool);
  virtual VkResult resetPool(VkDevice dev, VkDescriptorPool pool);
  virtual VkResult allocateSet(VkDevice dev, const VkDescriptorSetAllocateInfo& info, VkDescriptorSet& out);
  virtual void updateSets(VkDevice dev, uint32_t writeCount, const VkWriteDescriptorSet* writes,
                          uint32_t copyCount, const VkCopyDescriptorSet* copies);
  virtual VkResult createSampler(VkDevice dev, const VkSamplerCreateInfo& info, VkSampler& out);
  virtual void destroySampler(VkDevice dev, VkSampler smp);
  // The device's cached set layout for `desc`.
  virtual VkDescriptorSetLayout setLayout(VDevice& dev, const ShaderReflection::LayoutDesc& desc);
  // The device's cached pipeline layout for one set layout and a push block.
  virtual VkPipelineLayout pipelineLayout(VDevice& dev, const ShaderReflection::PushBlock& pb,
                                          VkDescriptorSetLayout lay);

  static VDescriptorCalls& vulkan();
};

}  // namespace Vantor::Detail
