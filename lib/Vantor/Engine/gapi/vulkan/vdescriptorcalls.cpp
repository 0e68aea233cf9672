/*
 * Forwards descriptor operations to Vulkan without host allocation callbacks, and asks the
 * device's caches for layouts. The object keeps no state, so one shared instance can serve several
 * devices. Result codes go back as Vulkan gave them, which leaves the caller to check them.
 */
#include "vdescriptorcalls.h"

#include "vdevice.h"

namespace Vantor::Detail {

VkResult VDescriptorCalls::createPool(VkDevice dev, const VkDescriptorPoolCreateInfo& info,
                                      VkDescriptorPool& out) {
  return vkCreateDescriptorPool(dev, &info, nullptr, &out);
}

void VDescriptorCalls::destroyPool(VkDevice dev, VkDescriptorPool pool) {
  vkDestroyDescriptorPool(dev, pool, nullptr);
}

VkResult VDescriptorCalls::resetPool(VkDevice dev, VkDescriptorPool pool) {
  // This returns all sets of the pool at once: handles allocated from it before become invalid,
  // while the pool itself can be allocated from again.
  return vkResetDescriptorPool(dev, pool, 0);
}

VkResult VDescriptorCalls::allocateSet(VkDevice dev, const VkDescriptorSetAllocateInfo& info,
                                       VkDescriptorSet& out) {
  return vkAllocateDescriptorSets(dev, &info, &out);
}

void VDescriptorCalls::updateSets(VkDevice dev, uint32_t writeCount, const VkWriteDescriptorSet* writes,
                                  uint32_t copyCount, const VkCopyDescriptorSet* copies) {
  vkUpdateDescriptorSets(dev, writeCount, writes, copyCount, copies);
}

VkResult VDescriptorCalls::createSampler(VkDevice dev, const VkSamplerCreateInfo& info, VkSampler& out) {
  return vkCreateSampler(dev, &info, nullptr, &out);
}

void VDescriptorCalls::destroySampler(VkDevice dev, VkSampler smp) {
  vkDestroySampler(dev, smp, nullptr);
}

VkDescriptorSetLayout VDescriptorCalls::setLayout(VDevice& dev, const ShaderReflection::LayoutDesc& desc) {
  return dev.setLayouts.findLayout(desc);
}

VkPipelineLayout VDescriptorCalls::pipelineLayout(VDevice& dev, const ShaderReflection::PushBlock& pb,
                                                  VkDescriptorSetLayout lay) {
  return dev.psoLayouts.findLayout(pb, lay);
}

VDescriptorCalls& VDescriptorCalls::vulkan() {
  // Built on the first call; C++ guarantees that concurrent first calls construct it once.
  static VDescriptorCalls calls;
  return calls;
}

}  // namespace Vantor::Detail
