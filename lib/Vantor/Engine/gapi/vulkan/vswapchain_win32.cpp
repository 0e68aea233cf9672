// Kept apart from the rest of the backend: <windows.h> and its macros stay in this one file.
#include "vswapchain.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/system/api/windowsapi.h>

#include <system_error>

#include <windows.h>

#include <vulkan/vulkan_win32.h>

namespace Vantor::Detail {

const char* VSwapchain::surfaceExtension() {
  return "VK_KHR_win32_surface";
}

// Win32 presentation support depends on the device and the queue family alone, so this check needs
// no window and can run before any surface exists.
bool VSwapchain::checkPresentSupport(VkPhysicalDevice device, uint32_t family) {
  return vkGetPhysicalDeviceWin32PresentationSupportKHR(device, family) != VK_FALSE;
}

VkSurfaceKHR VSwapchain::createSurface(VkInstance instance, SystemApi::Window* window) {
  // A null window gives a null surface and no error, so callers must test for it; a surface that
  // Vulkan fails to create throws NoDevice instead.
  if (window == nullptr) return VK_NULL_HANDLE;
  VkWin32SurfaceCreateInfoKHR info{};
  info.sType       = VK_STRUCTURE_TYPE_WIN32_SURFACE_CREATE_INFO_KHR;
  info.hinstance   = static_cast<HINSTANCE>(WindowsApi::nativeInstance());
  info.hwnd        = static_cast<HWND>(WindowsApi::nativeWindow(window));
  VkSurfaceKHR ret = VK_NULL_HANDLE;
  if (vkCreateWin32SurfaceKHR(instance, &info, nullptr, &ret) != VK_SUCCESS)
    throw std::system_error(GraphicsErrc::NoDevice);
  return ret;
}

}  // namespace Vantor::Detail
