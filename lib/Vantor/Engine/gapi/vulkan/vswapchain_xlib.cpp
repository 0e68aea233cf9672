// Kept apart from the rest of the backend: Xlib's macros (None, Bool, Status) clash with engine names.
#include "vswapchain.h"

#include <Vantor/system/api/x11api.h>

#include <X11/Xlib.h>
#include <vulkan/vulkan_xlib.h>

namespace Vantor::Detail {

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

}  // namespace Vantor::Detail
