/*
 * Looks up pipeline layouts by set layout, push-constant stages and push size, creating one on the
 * first request and returning the same handle afterwards. The cache owns the handles and destroys
 * them only with itself, so callers must not destroy them.
 */
#include "vpsolayoutcache.h"

#include "vdevice.h"
#include "vkassert.h"
#include "vstruct.h"

namespace Vantor::Detail {

VPsoLayoutCache::VPsoLayoutCache(VDevice& d) : dev(d) {}

VPsoLayoutCache::~VPsoLayoutCache() {
  for (auto& l : layouts) vkDestroyPipelineLayout(dev.device.impl, l.pLay, nullptr);
}

VPsoLayoutCache::Description VPsoLayoutCache::describe(const ShaderReflection::PushBlock& pb) {
  Description d;
  if (pb.size == 0) return d;
  d.push.stageFlags = VkShaderStageFlags(pb.stage);
  d.push.offset     = 0;
  d.push.size       = pb.size;
  d.pushCount       = 1;
  return d;
}

VkPipelineLayout VPsoLayoutCache::findLayout(const ShaderReflection::PushBlock& pb,
                                             const ShaderReflection::LayoutDesc& lay) {
  return findLayout(pb, dev.setLayouts.findLayout(lay));
}

VkPipelineLayout VPsoLayoutCache::findLayout(const ShaderReflection::PushBlock& pb,
                                             VkDescriptorSetLayout lay) {
  const VkShaderStageFlags stage = VkShaderStageFlags(pb.stage);
  // Held across both search and creation, so two threads asking for the same key cannot each
  // create a layout.
  std::lock_guard<std::mutex> guard(sync);
  for (auto& l : layouts)
    if (l.lay == lay && l.pushStage == stage && l.pushSize == pb.size) return l.pLay;
  // Growing first means the push_back below cannot throw, which would leak the layout just
  // created.
  layouts.reserve(layouts.size() + 1);
  const VkPipelineLayout pLay = create(pb, lay);
  layouts.push_back(Layout{stage, pb.size, lay, pLay});
  return pLay;
}

VkPipelineLayout VPsoLayoutCache::create(const ShaderReflection::PushBlock& pb, VkDescriptorSetLayout lay) {
  const Description d = describe(pb);
  auto info           = vkStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
  info.setLayoutCount = 1;
  info.pSetLayouts    = &lay;
  info.pushConstantRangeCount = d.pushCount;
  // A block of 64 bytes gives one range covering bytes 0 to 63; an empty block gives no range at
  // all.
  info.pPushConstantRanges    = d.pushCount == 0 ? nullptr : &d.push;
  VkPipelineLayout pLay       = VK_NULL_HANDLE;
  vkAssert(vkCreatePipelineLayout(dev.device.impl, &info, nullptr, &pLay));
  return pLay;
}

}  // namespace Vantor::Detail
