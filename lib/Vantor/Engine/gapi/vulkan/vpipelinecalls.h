#pragma once

#include <Vantor/gapi/shaderreflection.h>
#include <Vantor/utility/export.h>

#include <vulkan/vulkan.h>

#include <functional>

namespace Vantor::Detail {

class VDevice;

// The driver calls of the pipeline objects in one place, so tests can stand in for the driver
// where lavapipe lacks a feature (update-after-bind layouts) or never fails.
struct VANTOR_API VPipelineCalls {
  std::function<VkResult(const VkGraphicsPipelineCreateInfo&, VkPipeline&)> createGraphics;
  std::function<VkResult(const VkComputePipelineCreateInfo&, VkPipeline&)> createCompute;
  std::function<void(VkPipeline)> destroy;
  // Names a pipeline for debug tools.
  std::function<void(VkPipeline, const char*)> name;
  // The pipeline layout of a resource layout and push block (the device's cache).
  std::function<VkPipelineLayout(const ShaderReflection::PushBlock&, const ShaderReflection::LayoutDesc&)>
      layout;

  // The calls of the device's driver.
  static VPipelineCalls of(VDevice& dev);
};

}  // namespace Vantor::Detail
