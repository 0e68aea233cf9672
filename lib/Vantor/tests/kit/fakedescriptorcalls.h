#pragma once

#include <Vantor/gapi/shaderreflection.h>
#include <Vantor/gapi/vulkan/vdescriptorcalls.h>

#include <deque>
#include <vector>

namespace vantor_kit {

// Answers the descriptor code's Vulkan calls in the driver's place. Queued results are returned
// instead of calling Vulkan (an error makes nothing); everything else goes to Vulkan unless
// `fabricate` is on, in which case pools, sets, set layouts and pipeline layouts are made-up handles
// and updates are only recorded. Every call is recorded in both modes.
class FakeDescriptorCalls : public Vantor::Detail::VDescriptorCalls {
 public:
  using LayoutDesc = Vantor::Detail::ShaderReflection::LayoutDesc;
  using PushBlock  = Vantor::Detail::ShaderReflection::PushBlock;

  struct Write {
    VkWriteDescriptorSet wx = {};
    std::vector<VkDescriptorImageInfo> image;
    std::vector<VkDescriptorBufferInfo> buffer;
  };
  struct Update {
    std::vector<Write> writes;
    std::vector<VkCopyDescriptorSet> copies;
  };
  struct Pool {
    VkDescriptorPool handle           = VK_NULL_HANDLE;
    VkDescriptorPoolCreateFlags flags = 0;
    uint32_t maxSets                  = 0;
    std::vector<VkDescriptorPoolSize> sizes;
  };
  struct Allocation {
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkResult result       = VK_SUCCESS;
  };
  struct PipelineLayout {
    PushBlock pb;
    VkDescriptorSetLayout lay = VK_NULL_HANDLE;
    VkPipelineLayout handle   = VK_NULL_HANDLE;
  };

  VkResult createPool(VkDevice dev, const VkDescriptorPoolCreateInfo& info, VkDescriptorPool& out) override;
  void destroyPool(VkDevice dev, VkDescriptorPool pool) override;
  VkResult resetPool(VkDevice dev, VkDescriptorPool pool) override;
  VkResult allocateSet(VkDevice dev, const VkDescriptorSetAllocateInfo& info, VkDescriptorSet& out) override;
  void updateSets(VkDevice dev, uint32_t writeCount, const VkWriteDescriptorSet* writes, uint32_t copyCount,
                  const VkCopyDescriptorSet* copies) override;
  VkResult createSampler(VkDevice dev, const VkSamplerCreateInfo& info, VkSampler& out) override;
  VkDescriptorSetLayout setLayout(Vantor::Detail::VDevice& dev, const LayoutDesc& desc) override;
  VkPipelineLayout pipelineLayout(Vantor::Detail::VDevice& dev, const PushBlock& pb,
                                  VkDescriptorSetLayout lay) override;

  // The description a fabricated set layout was made from.
  const LayoutDesc& layoutOf(VkDescriptorSetLayout lay) const;
  const Pool* poolOf(VkDescriptorPool p) const;
  bool isDestroyed(VkDescriptorPool p) const;

  bool fabricate = false;
  std::deque<VkResult> allocateResults;
  std::deque<VkResult> poolResults;
  std::deque<VkResult> samplerResults;

  std::vector<Update> updates;
  std::vector<Pool> pools;
  std::vector<VkDescriptorPool> destroyedPools;
  std::vector<VkDescriptorPool> resetPools;
  std::vector<Allocation> allocations;
  std::vector<LayoutDesc> setLayouts;
  std::vector<PipelineLayout> pipelineLayouts;
  int samplersCreated = 0;

 private:
  template <class H>
  H fake() {
    return reinterpret_cast<H>(uintptr_t(++nextHandle));
  }
  uint64_t nextHandle = 0x10000;
};

}  // namespace vantor_kit
