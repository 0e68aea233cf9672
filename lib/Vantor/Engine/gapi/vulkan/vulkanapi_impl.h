#pragma once

#include <Vantor/utility/export.h>

#include <vulkan/vulkan.h>

#include <string>
#include <vector>

#include <Vantor/gapi/vulkanapi.h>

namespace Vantor {

namespace Detail {
class VDevice;
}

struct VANTOR_API VulkanApi::Impl {
  explicit Impl(bool validation);
  ~Impl();
  Impl(const Impl&)            = delete;
  Impl& operator=(const Impl&) = delete;

  // The layer asked for when validation is on, from the installed ones; empty when none fits.
  static std::vector<const char*> chooseValidationLayers(const std::vector<std::string>& installed);
  // The instance extensions, in their order; `props2` tells whether the extended queries are listed
  // (and not masked).
  static std::vector<const char*> instanceExtensions(bool props2);
  // Whether a device with these extensions and this graphics family may be listed or opened.
  static bool isSuitable(const std::vector<VkExtensionProperties>& ext, uint32_t graphicsFamily);
  // Whether a GPU name answers to the name a caller asked for.
  static bool nameMatches(std::string_view asked, const char* gpuName);

  static VKAPI_ATTR VkBool32 VKAPI_CALL debugReportCallback(VkDebugReportFlagsEXT flags,
                                                            VkDebugReportObjectTypeEXT objectType,
                                                            uint64_t object, size_t location,
                                                            int32_t messageCode, const char* pLayerPrefix,
                                                            const char* pMessage, void* pUserData);

  // Resource recipes: allocate through the device allocator, then record one transfer through the
  // device's upload engine.
  static AbstractGraphicsApi::PBuffer createBuffer(Detail::VDevice& dev, const void* mem, size_t size,
                                                   MemUsage usage, BufferHeap heap);
  static AbstractGraphicsApi::PTexture createTexture(Detail::VDevice& dev, const Pixmap& p, TextureFormat frm,
                                                     uint32_t mipCnt);
  static AbstractGraphicsApi::PTexture createTexture(Detail::VDevice& dev, uint32_t w, uint32_t h,
                                                     uint32_t mipCnt, TextureFormat frm);
  static AbstractGraphicsApi::PTexture createStorage(Detail::VDevice& dev, uint32_t w, uint32_t h,
                                                     uint32_t mipCnt, TextureFormat frm);
  static AbstractGraphicsApi::PTexture createStorage(Detail::VDevice& dev, uint32_t w, uint32_t h, uint32_t d,
                                                     uint32_t mipCnt, TextureFormat frm);
  static void readPixels(Detail::VDevice& dev, Pixmap& out, AbstractGraphicsApi::Texture& t, TextureFormat frm,
                         uint32_t w, uint32_t h, uint32_t mip);

  VkInstance instance                                                 = VK_NULL_HANDLE;
  bool validation                                                     = false;
  bool hasDeviceFeatures2                                             = false;
  VkDebugReportCallbackEXT callback                                   = VK_NULL_HANDLE;
  PFN_vkDestroyDebugReportCallbackEXT vkDestroyDebugReportCallbackEXT = nullptr;
  uint32_t apiVersion                                                 = VK_API_VERSION_1_0;
  std::vector<const char*> layers;
};

}  // namespace Vantor
