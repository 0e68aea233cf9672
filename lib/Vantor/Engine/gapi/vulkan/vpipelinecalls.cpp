/*
 * Fills a table of callables with the real Vulkan entry points of one device, so pipeline code
 * reaches the driver through the table. Creation calls return the raw VkResult for the caller to
 * judge, and layout requests go to the device's shared pipeline layout cache.
 */
#include "vpipelinecalls.h"

#include "vdevice.h"
#include "vstruct.h"

namespace Vantor::Detail {

VPipelineCalls VPipelineCalls::of(VDevice& dev) {
  VPipelineCalls c;
  // The lambdas copy this pointer and do not own the device, so none may be called after the
  // device is gone.
  VDevice* d       = &dev;
  c.createGraphics = [d](const VkGraphicsPipelineCreateInfo& info, VkPipeline& out) {
    return vkCreateGraphicsPipelines(d->device.impl, VK_NULL_HANDLE, 1, &info, nullptr, &out);
  };
  c.createCompute = [d](const VkComputePipelineCreateInfo& info, VkPipeline& out) {
    return vkCreateComputePipelines(d->device.impl, VK_NULL_HANDLE, 1, &info, nullptr, &out);
  };
  c.destroy = [d](VkPipeline p) { vkDestroyPipeline(d->device.impl, p, nullptr); };
  c.name    = [d](VkPipeline p, const char* text) {
    auto name = vkStruct<VkDebugMarkerObjectNameInfoEXT>(VK_STRUCTURE_TYPE_DEBUG_MARKER_OBJECT_NAME_INFO_EXT);
    name.objectType  = VK_DEBUG_REPORT_OBJECT_TYPE_PIPELINE_EXT;
    name.object      = uint64_t(p);
    name.pObjectName = text;
    d->vkDebugMarkerSetObjectName(d->device.impl, &name);
  };
  c.layout = [d](const ShaderReflection::PushBlock& pb, const ShaderReflection::LayoutDesc& lay) {
    return d->psoLayouts.findLayout(pb, lay);
  };
  return c;
}

}  // namespace Vantor::Detail
