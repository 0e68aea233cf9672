/*
 * Turns Vulkan results into C++ exceptions: vkAssert lets only VK_SUCCESS pass and hands other
 * codes to vkThrow, which throws on every path, so callers need no return after it.
 */
#include "vkassert.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/exceptions/exception.h>

#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

namespace Vantor::Detail {

void vkThrow(VkResult r) {
  switch (r) {
    case VK_ERROR_OUT_OF_HOST_MEMORY:
      throw std::bad_alloc();
    case VK_ERROR_DEVICE_LOST:
      throw DeviceLostException();
    case VK_ERROR_OUT_OF_DEVICE_MEMORY:
      throw std::system_error(GraphicsErrc::OutOfVideoMemory);
    default:
      throw std::runtime_error("Engine internal error. VkResult=" + std::to_string(int32_t(r)));
  }
}

void vkAssert(VkResult r) {
  if (r == VK_SUCCESS) return;
  vkThrow(r);
}

}  // namespace Vantor::Detail
