#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/utility/export.h>

#include <vulkan/vulkan.h>

#include <vector>

namespace Vantor::Detail {

// The swapchain of a window. Only the parts the device and command buffers already use are here:
// the image-sync record a submission waits on and the presentation check of queue families.
class VANTOR_API VSwapchain : public AbstractGraphicsApi::Swapchain {
 public:
  enum SyncState : uint8_t {
    S_Idle    = 0,
    S_Pending = 1,
    S_Aquired = 2,
    S_Draw    = 3,
  };

  struct Sync {
    SyncState state     = S_Idle;
    uint32_t imgId      = 0xFFFFFFFF;
    VkSemaphore acquire = VK_NULL_HANDLE;
  };

  // Whether queue family `family` can present to X11 windows of the default visual. Without an X
  // display every family counts, so a headless run still opens one queue; surfaces are checked when
  // a swapchain is made.
  static bool checkPresentSupport(VkPhysicalDevice device, uint32_t family);

  // The images barriers name by index, and their format.
  std::vector<VkImage> images;
  VkFormat imageFormat = VK_FORMAT_UNDEFINED;
};

}  // namespace Vantor::Detail
