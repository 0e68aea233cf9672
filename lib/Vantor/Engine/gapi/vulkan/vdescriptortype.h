#pragma once

#include <Vantor/gapi/shaderreflection.h>
#include <Vantor/utility/export.h>

#include <vulkan/vulkan.h>

namespace Vantor::Detail {

// The Vulkan descriptor type of a binding class, shared by set layouts, pools and writes.
// Push and Count have none; they give VK_DESCRIPTOR_TYPE_MAX_ENUM.
VANTOR_API VkDescriptorType descriptorType(ShaderReflection::Class cls);

}  // namespace Vantor::Detail
