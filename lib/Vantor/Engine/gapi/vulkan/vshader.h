#pragma once

#include <Vantor/gapi/shader.h>
#include <Vantor/utility/export.h>

#include <vulkan/vulkan.h>

#include <cstddef>
#include <string>

namespace Vantor::Detail {

class VDevice;

// A reflected program with its Vulkan shader module.
class VANTOR_API VShader : public Shader {
 public:
  // Reflection first; a stage the device cannot run is refused with InvalidShaderModule before the
  // module reaches the driver.
  VShader(VDevice& dev, const void* source, size_t size);
  // An empty shader: no module, stage Compute.
  explicit VShader(VDevice& dev);
  ~VShader() override;

  // Whether a device with these capabilities runs programs of this stage.
  static bool stageSupported(const AbstractGraphicsApi::Props& props, ShaderReflection::Stage stage);
  // vkCreateShaderModule over the words; a failure throws InvalidShaderModule naming `source` in
  // double quotes. `create` is the driver's entry point, replaced by tests.
  static VkShaderModule createModule(VkDevice dev, const void* code, size_t size, const std::string& source,
                                     PFN_vkCreateShaderModule create = vkCreateShaderModule);

  VkShaderModule impl = VK_NULL_HANDLE;
  VkDevice device     = VK_NULL_HANDLE;
};

}  // namespace Vantor::Detail
