/*
 * Builds Vulkan descriptor set layouts from reflected shader layouts and reuses them for equal
 * descriptions. A lookup scans the stored layouts and, on a miss, translates the description into
 * binding records, creates the layout and stores it with its key. The cache owns the handles and
 * destroys them through the device reference, so the device must outlive it.
 */
#include "vsetlayoutcache.h"

#include "vdescriptortype.h"
#include "vdevice.h"
#include "vkassert.h"
#include "vstruct.h"

#include <cstring>

namespace Vantor::Detail {

VSetLayoutCache::VSetLayoutCache(VDevice& d) : dev(d) {}

VSetLayoutCache::~VSetLayoutCache() {
  for (auto& l : layouts) vkDestroyDescriptorSetLayout(dev.device.impl, l.lay, nullptr);
}

// Compares whole arrays, so slots outside the active mask count too.
bool VSetLayoutCache::sameKey(const ShaderReflection::LayoutDesc& a, const ShaderReflection::LayoutDesc& b) {
  return std::memcmp(a.bindings, b.bindings, sizeof(a.bindings)) == 0 &&
         std::memcmp(a.stage, b.stage, sizeof(a.stage)) == 0 &&
         std::memcmp(a.count, b.count, sizeof(a.count)) == 0 && a.runtime == b.runtime &&
         a.array == b.array && a.active == b.active;
}

VSetLayoutCache::Description VSetLayoutCache::describe(const ShaderReflection::LayoutDesc& desc) {
  Description d;
  d.updateAfterBind = desc.isUpdateAfterBind();
  for (uint32_t i = 0; i < MaxBindings; ++i) {
    // Skipped slots leave gaps in the numbering: active 0b101 with both slots in use yields
    // bindings 0 and 2.
    if (desc.bindings[i] == ShaderReflection::Count || (desc.active & (1u << i)) == 0) continue;
    VkDescriptorSetLayoutBinding b = {};
    b.binding                      = i;
    b.descriptorType               = descriptorType(desc.bindings[i]);
    // Vulkan treats a count of 0 as a binding no shader may access, so 0 becomes 1.
    b.descriptorCount              = desc.count[i] == 0 ? 1 : desc.count[i];
    b.stageFlags                   = VkShaderStageFlags(desc.stage[i]);
    d.bindings.push_back(b);
    // One entry per pushed binding keeps both lists parallel: bindings 0 and 2 with runtime 0b100
    // give {0, PARTIALLY_BOUND}.
    if (d.updateAfterBind)
      d.flags.push_back((desc.runtime & (1u << i)) != 0 ? VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT : 0);
  }
  return d;
}

VkDescriptorSetLayout VSetLayoutCache::findLayout(const ShaderReflection::LayoutDesc& desc) {
  std::lock_guard<std::mutex> guard(syncLay);
  for (auto& l : layouts)
    if (sameKey(l.desc, desc)) return l.lay;
  VkDescriptorSetLayout lay = create(desc);
  try {
    layouts.push_back(Layout{desc, lay});
  } catch (...) {
    // The list did not take the handle, so nothing else would destroy it.
    vkDestroyDescriptorSetLayout(dev.device.impl, lay, nullptr);
    throw;
  }
  return lay;
}

VkDescriptorSetLayout VSetLayoutCache::create(const ShaderReflection::LayoutDesc& desc) {
  const Description d = describe(desc);

  auto info = vkStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
  info.bindingCount = uint32_t(d.bindings.size());
  info.pBindings    = d.bindings.data();

  // Declared outside the branch because info.pNext may point to it during the create call.
  auto flags = vkStruct<VkDescriptorSetLayoutBindingFlagsCreateInfo>(
      VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_BINDING_FLAGS_CREATE_INFO);
  if (d.updateAfterBind) {
    info.flags |= VK_DESCRIPTOR_SET_LAYOUT_CREATE_UPDATE_AFTER_BIND_POOL_BIT;
    flags.bindingCount  = uint32_t(d.flags.size());
    flags.pBindingFlags = d.flags.data();
    info.pNext          = &flags;
  }

  VkDescriptorSetLayout lay = VK_NULL_HANDLE;
  vkAssert(vkCreateDescriptorSetLayout(dev.device.impl, &info, nullptr, &lay));
  return lay;
}

}  // namespace Vantor::Detail
