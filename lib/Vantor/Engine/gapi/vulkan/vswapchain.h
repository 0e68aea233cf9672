#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/gapi/vulkan/vcommandpool.h>
#include <Vantor/math/rect.h>
#include <Vantor/system/systemapi.h>
#include <Vantor/utility/export.h>

#include <vulkan/vulkan.h>

#include <memory>
#include <vector>

namespace Vantor::Detail {

class VDevice;
class VFramebufferMap;

// The surface of one window and the Vulkan swapchain on it, with the semaphores and fences that pace
// frames. Presenting a frame acquires the image of the next one at once, so between frames
// `imgIndex` always names an acquired image. Acquiring for a frame slot first waits until that
// slot's previous acquisition and present have finished: at most one frame per image is in flight.
// A swapchain that no longer fits its window throws SwapchainSuboptimal from present(); the caller
// then calls reset().
class VANTOR_API VSwapchain : public AbstractGraphicsApi::Swapchain {
 public:
  enum SyncState : uint8_t {
    S_Idle    = 0,  // the slot holds no acquired image
    S_Pending = 1,  // acquired; no submission has waited for it yet
    S_Aquired = 2,  // marked while a submission is put together
    S_Draw    = 3,  // a submitted command buffer waits for the acquisition
  };

  // The image-sync record of one frame slot: what a submission that draws to image `imgId` waits on.
  struct Sync {
    SyncState state     = S_Idle;
    uint32_t imgId      = 0xFFFFFFFF;
    VkSemaphore acquire = VK_NULL_HANDLE;
  };

  // `size` fences, all created signalled; the list owns them.
  struct VANTOR_API FenceList {
    FenceList() = default;
    FenceList(VkDevice dev, uint32_t count);
    FenceList(FenceList&& other) noexcept;
    FenceList& operator=(FenceList&& other) noexcept;
    FenceList(const FenceList&)            = delete;
    FenceList& operator=(const FenceList&) = delete;
    ~FenceList();

    // Waits for every fence without a timeout; the result of the wait.
    VkResult waitAll();
    VkFence& operator[](size_t i) { return data[i]; }

    VkDevice dev = VK_NULL_HANDLE;
    std::unique_ptr<VkFence[]> data;
    uint32_t size = 0;
  };

  // `size` plain semaphores; the list owns them.
  struct VANTOR_API SemaphoreList {
    SemaphoreList() = default;
    SemaphoreList(VkDevice dev, uint32_t count);
    SemaphoreList(SemaphoreList&& other) noexcept;
    SemaphoreList& operator=(SemaphoreList&& other) noexcept;
    SemaphoreList(const SemaphoreList&)            = delete;
    SemaphoreList& operator=(const SemaphoreList&) = delete;
    ~SemaphoreList();

    VkSemaphore& operator[](size_t i) { return data[i]; }

    VkDevice dev = VK_NULL_HANDLE;
    std::unique_ptr<VkSemaphore[]> data;
    uint32_t size = 0;
  };

  // What a surface offers, as VDevice::querySwapChainSupport reads it.
  struct SwapChainSupport {
    VkSurfaceCapabilitiesKHR capabilities = {};
    std::vector<VkSurfaceFormatKHR> formats;
    std::vector<VkPresentModeKHR> presentModes;
  };

  // How the images are shared between the graphics and the present queue family.
  struct Sharing {
    VkSharingMode mode   = VK_SHARING_MODE_EXCLUSIVE;
    uint32_t familyCount = 0;
    uint32_t families[2] = {};
  };

  // Where the client size of the window comes from; tests put an empty one in for a minimised window.
  using ClientArea = Rect (*)(SystemApi::Window*);

  // Rebuilds of one build when the surface keeps reporting a changed size: past them a suboptimal
  // swapchain is kept as it is, an out-of-date one is left without images.
  static constexpr uint32_t MaxBuildAttempts = 16;

  VSwapchain(VDevice& device, SystemApi::Window* hwnd, ClientArea clientArea = &SystemApi::windowClientRect);
  ~VSwapchain() override;

  void reset() override;
  uint32_t currentBackBufferIndex() override { return imgIndex; }
  uint32_t imageCount() const override { return uint32_t(views.size()); }
  uint32_t w() const override { return swapChainExtent.width; }
  uint32_t h() const override { return swapChainExtent.height; }
  VkFormat format() const { return swapChainImageFormat; }

  // Presents the current image and acquires the next; SwapchainSuboptimal when the swapchain no
  // longer fits its window or has no acquired image.
  void present();

  // The record a submission drawing to image `imgId` depends on: the slot that acquired it, or null.
  Sync* findSync(uint32_t imgId);

  // The instance extension that makes surfaces of this platform's windows.
  static const char* surfaceExtension();
  // Whether queue family `family` can present to this platform's windows. On X11 that is asked for
  // the default visual, and without an X display every family counts, so a headless run still opens
  // one queue; surfaces are checked when a swapchain is made.
  static bool checkPresentSupport(VkPhysicalDevice device, uint32_t family);

  // The choices a build makes from what the surface offers.
  static VkSurfaceFormatKHR chooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats);
  static VkPresentModeKHR choosePresentMode(const std::vector<VkPresentModeKHR>& modes);
  static uint32_t chooseImageCount(const VkSurfaceCapabilitiesKHR& caps);
  static VkExtent2D chooseExtent(const VkSurfaceCapabilitiesKHR& caps, uint32_t clientW, uint32_t clientH);
  static VkImageUsageFlags chooseUsage(const VkSurfaceCapabilitiesKHR& caps);
  static Sharing chooseSharing(uint32_t graphicsFamily, uint32_t presentFamily, bool sameQueue);

  VFramebufferMap* map     = nullptr;
  VkSwapchainKHR swapChain = VK_NULL_HANDLE;
  std::vector<VkImageView> views;
  std::vector<VkImage> images;
  std::vector<Sync> sync;
  FenceList aquireFence;
  SemaphoreList aquireSem;
  FenceList presentFence;
  SemaphoreList presentSem;
  VDevice& device;
  SystemApi::Window* hwnd       = nullptr;
  VkSurfaceKHR surface          = VK_NULL_HANDLE;
  uint32_t imgIndex             = 0;
  uint32_t frameId              = 0;
  VkFormat swapChainImageFormat = VK_FORMAT_UNDEFINED;
  VkExtent2D swapChainExtent    = {0, 0};
  // The name the barrier code reads the format by.
  const VkFormat& imageFormat = swapChainImageFormat;

 private:
  static VkSurfaceKHR createSurface(VkInstance instance, SystemApi::Window* window);

  void createSwapchain();
  void checkSurfaceSupport() const;
  VkResult createSwapchain(const SwapChainSupport& support, const Rect& client, uint32_t imgCount);
  void createImageViews();
  void cleanupSwapchain() noexcept;
  VkResult implAcquireNextImage();
  VkFence signalledFence();
  VkCommandBuffer idleTransition(uint32_t image);

  ClientArea clientArea;
  // For frames presented without a draw: per image, a recording that only moves the image into the
  // layout presentation needs. Made on first use.
  VCommandPool idlePool;
  std::vector<VkCommandBuffer> idleCmd;
};

}  // namespace Vantor::Detail
