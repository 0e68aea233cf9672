// Kept apart from the rest of the backend: Xlib's macros (None, Bool, Status) clash with engine names.
#include "vswapchain.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/system/api/x11api.h>

#include <system_error>

#include <X11/Xlib.h>
#include <vulkan/vulkan_xlib.h>

namespace Vantor::Detail {

const char* VSwapchain::surfaceExtension() {
  return "VK_KHR_xlib_surface";
}

bool VSwapchain::checkPresentSupport(VkPhysicalDevice device, uint32_t family) {
  void* display = nullptr;
  try {
    display = X11Api::nativeDisplay();
  } catch (...) {
    display = nullptr;
  }
  if (display == nullptr) return true;
  auto* dpy             = static_cast<Display*>(display);
  const VisualID visual = XVisualIDFromVisual(DefaultVisual(dpy, DefaultScreen(dpy)));
  return vkGetPhysicalDeviceXlibPresentationSupportKHR(device, family, dpy, visual) != VK_FALSE;
}

// On X11 the window's surface is an Xlib one, over the backend's display connection and the window's
// X id.
VkSurfaceKHR VSwapchain::createSurface(VkInstance instance, SystemApi::Window* window) {
  if (window == nullptr) return VK_NULL_HANDLE;
  VkXlibSurfaceCreateInfoKHR info{};
  info.sType       = VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR;
  info.dpy         = static_cast<Display*>(X11Api::nativeDisplay());
  info.window      = ::Window(X11Api::nativeWindow(window));
  VkSurfaceKHR ret = VK_NULL_HANDLE;
  if (info.dpy == nullptr || info.window == 0 ||
      vkCreateXlibSurfaceKHR(instance, &info, nullptr, &ret) != VK_SUCCESS)
    throw std::system_error(GraphicsErrc::NoDevice);
  return ret;
}

}  // namespace Vantor::Detail
