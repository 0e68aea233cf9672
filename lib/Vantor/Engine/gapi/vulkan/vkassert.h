#pragma once

#include <Vantor/utility/export.h>

#include <vulkan/vulkan.h>

namespace Vantor::Detail {

// The one rule from a failing VkResult to an exception: host memory → std::bad_alloc, device loss →
// DeviceLostException, device memory → GraphicsErrc::OutOfVideoMemory, anything else (positive
// codes included) → std::runtime_error with the code.
VANTOR_API void vkAssert(VkResult r);

[[noreturn]] VANTOR_API void vkThrow(VkResult r);

}  // namespace Vantor::Detail
