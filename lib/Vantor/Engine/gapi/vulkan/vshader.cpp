/*
 * Wraps a reflected shader program in a Vulkan shader module and owns that module until
 * destruction. The base class reads the program first, then its stage is checked against the
 * device, and only then is the module created and given a debug name.
 */
#include "vshader.h"

#include "vdevice.h"
#include "vstruct.h"

#include <Vantor/exceptions/errors.h>

#include <cstring>
#include <system_error>
#include <vector>

namespace Vantor::Detail {

VShader::VShader(VDevice& dev, const void* source, size_t size)
    : Shader(source, size), device(dev.device.impl) {
  if (!stageSupported(dev.props, stage)) throw std::system_error(GraphicsErrc::InvalidShaderModule);
  // If this throws, the destructor does not run, and no module exists to release.
  impl = createModule(device, source, size, dbg.source);

  auto name = vkStruct<VkDebugMarkerObjectNameInfoEXT>(VK_STRUCTURE_TYPE_DEBUG_MARKER_OBJECT_NAME_INFO_EXT);
  name.objectType  = VK_DEBUG_REPORT_OBJECT_TYPE_SHADER_MODULE_EXT;
  name.object      = uint64_t(impl);
  name.pObjectName = dbgShortName();
  dev.vkDebugMarkerSetObjectName(device, &name);
}

VShader::VShader(VDevice& dev) : device(dev.device.impl) {}

VShader::~VShader() {
  if (impl != VK_NULL_HANDLE) vkDestroyShaderModule(device, impl, nullptr);
}

bool VShader::stageSupported(const AbstractGraphicsApi::Props& props, ShaderReflection::Stage stage) {
  switch (stage) {
    case ShaderReflection::Control:
    case ShaderReflection::Evaluate:
      return props.tesselationShader;
    case ShaderReflection::Geometry:
      return props.geometryShader;
    case ShaderReflection::Task:
      return props.meshlets.taskShader;
    case ShaderReflection::Mesh:
      return props.meshlets.meshShader;
    // The remaining stages depend on no capability flag here.
    default:
      return true;
  }
}

VkShaderModule VShader::createModule(VkDevice dev, const void* code, size_t size, const std::string& source,
                                     PFN_vkCreateShaderModule create) {
  // The driver reads whole words: bytes off a word boundary are copied first.
  std::vector<uint32_t> aligned;
  // An address ending in 2 leaves remainder 2 and is copied; one ending in 4 is used in place. The
  // vector lives at function scope because the create call reads through the pointer.
  if (reinterpret_cast<uintptr_t>(code) % alignof(uint32_t) != 0) {
    aligned.resize(size / sizeof(uint32_t));
    std::memcpy(aligned.data(), code, aligned.size() * sizeof(uint32_t));
    code = aligned.data();
  }
  auto info             = vkStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
  // Counted in bytes although pCode points to words: five words give 20.
  info.codeSize         = size;
  info.pCode            = static_cast<const uint32_t*>(code);
  VkShaderModule module = VK_NULL_HANDLE;
  // Every result but VK_SUCCESS ends in the same error; the driver's code is not passed on.
  if (create(dev, &info, nullptr, &module) != VK_SUCCESS)
    throw std::system_error(GraphicsErrc::InvalidShaderModule, "\"" + source + "\"");
  return module;
}

}  // namespace Vantor::Detail
