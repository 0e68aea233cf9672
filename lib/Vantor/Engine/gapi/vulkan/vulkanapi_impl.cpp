/*
 * Sets up the Vulkan instance, with optional validation, offers the checks for choosing a device,
 * and creates and reads back GPU resources. Work on the GPU follows one pattern: take a command
 * buffer from dev.data, begin, record, end, submit. Creation has the command buffer hold the
 * resources involved, since the caller may drop them before the GPU is done; readPixels waits for
 * completion instead.
 */
#include "vulkanapi_impl.h"

#include "vbuffer.h"
#include "vcapabilitymask.h"
#include "vcommandbuffer.h"
#include "vdevice.h"
#include "vdevicecaps.h"
#include "vtexture.h"

#include <Vantor/formats/pixmap.h>

#include <Vantor/exceptions/errors.h>
#include <Vantor/utility/log.h>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

namespace Vantor {

namespace {
const std::vector<const char*> validationLayersKHR    = {"VK_LAYER_KHRONOS_validation"};
const std::vector<const char*> validationLayersLunarg = {"VK_LAYER_LUNARG_core_validation"};
}  // namespace

std::vector<const char*> VulkanApi::Impl::chooseValidationLayers(const std::vector<std::string>& installed) {
  auto has = [&](const char* n) {
    return std::find(installed.begin(), installed.end(), n) != installed.end();
  };
  // One layer at most is chosen, the Khronos one first. The returned pointers refer to string
  // literals, not to `installed`, so they stay valid after that list is gone.
  if (has(validationLayersKHR[0])) return validationLayersKHR;
  if (has(validationLayersLunarg[0])) return validationLayersLunarg;
  return {};
}

std::vector<const char*> VulkanApi::Impl::instanceExtensions(bool props2) {
  std::vector<const char*> ext = {"VK_EXT_debug_report", "VK_KHR_surface",
                                  Detail::VSwapchain::surfaceExtension()};
  if (props2) ext.push_back("VK_KHR_get_physical_device_properties2");
  return ext;
}

bool VulkanApi::Impl::isSuitable(const std::vector<VkExtensionProperties>& ext, uint32_t graphicsFamily) {
  // A device is rejected outright if it lists no extensions or has no graphics family; past this
  // point a single missing required extension is enough to refuse it.
  if (ext.empty() || graphicsFamily == Detail::VDevice::NoFamily) return false;
  for (const char* rq : Detail::VDevice::requiredExtensions()) {
    bool found = false;
    for (auto& e : ext)
      if (std::strcmp(e.extensionName, rq) == 0) found = true;
    if (!found) return false;
  }
  return true;
}

bool VulkanApi::Impl::nameMatches(std::string_view asked, const char* gpuName) {
  if (asked.empty()) return true;
  // The match is exact and case-sensitive: asking for "GPU" does not find "GPU 1". Comparing
  // lengths first also keeps memcmp within both strings. The bound of 256 is the size of Vulkan's
  // device name array.
  const size_t len = strnlen(gpuName, 256);
  return len == asked.size() && std::memcmp(gpuName, asked.data(), len) == 0;
}

VulkanApi::Impl::Impl(bool validation) : validation(validation) {
  if (validation) {
    // Vulkan lists are fetched in two calls: the first, with a null array, gives the count, and
    // the second fills the storage.
    uint32_t count = 0;
    vkEnumerateInstanceLayerProperties(&count, nullptr);
    std::vector<VkLayerProperties> lp(count);
    vkEnumerateInstanceLayerProperties(&count, lp.data());
    std::vector<std::string> names;
    for (uint32_t i = 0; i < count; ++i) names.emplace_back(lp[i].layerName);
    layers = chooseValidationLayers(names);
    // Missing layers are not an error: the instance is then created with none, and the debug
    // callback is still installed.
    if (layers.empty()) Log::d("VulkanApi: no validation layers available");
  }

  VkApplicationInfo app{};
  app.sType              = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  app.pApplicationName   = nullptr;
  app.applicationVersion = VK_MAKE_VERSION(1, 0, 0);
  app.pEngineName        = "Vantor";
  app.engineVersion      = VK_MAKE_VERSION(1, 0, 0);
  app.apiVersion         = VK_API_VERSION_1_0;
  // Only loaders from 1.1 on export this function. A 1.0 loader may refuse an instance that asks
  // for a higher version, so 1.0 stays the request there.
  if (vkGetInstanceProcAddr(nullptr, "vkEnumerateInstanceVersion") != nullptr)
    app.apiVersion = VK_API_VERSION_1_3;
  apiVersion = app.apiVersion;

  uint32_t extCount = 0;
  vkEnumerateInstanceExtensionProperties(nullptr, &extCount, nullptr);
  std::vector<VkExtensionProperties> ext(extCount);
  vkEnumerateInstanceExtensionProperties(nullptr, &extCount, ext.data());
  bool props2 = false;
  for (uint32_t i = 0; i < extCount; ++i)
    if (std::strcmp(ext[i].extensionName, "VK_KHR_get_physical_device_properties2") == 0) props2 = true;
  // The mask is applied before both uses below, so hasDeviceFeatures2 and the list of enabled
  // extensions always agree.
  if (Detail::CapabilityMask::has(Detail::CapabilityMask::Props2)) props2 = false;
  hasDeviceFeatures2    = props2;
  const auto extensions = instanceExtensions(props2);

  VkInstanceCreateInfo info{};
  info.sType                   = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  info.pApplicationInfo        = &app;
  info.enabledExtensionCount   = uint32_t(extensions.size());
  info.ppEnabledExtensionNames = extensions.data();
  if (validation) {
    info.enabledLayerCount   = uint32_t(layers.size());
    info.ppEnabledLayerNames = layers.data();
  }
  if (vkCreateInstance(&info, nullptr, &instance) != VK_SUCCESS) {
    instance = VK_NULL_HANDLE;
    throw std::system_error(GraphicsErrc::NoDevice);
  }

  if (validation) {
    // Debug report functions belong to an extension and have to be looked up through the instance.
    // The destroy function is kept in a member because the destructor needs it.
    auto create = reinterpret_cast<PFN_vkCreateDebugReportCallbackEXT>(
        vkGetInstanceProcAddr(instance, "vkCreateDebugReportCallbackEXT"));
    vkDestroyDebugReportCallbackEXT = reinterpret_cast<PFN_vkDestroyDebugReportCallbackEXT>(
        vkGetInstanceProcAddr(instance, "vkDestroyDebugReportCallbackEXT"));
    VkDebugReportCallbackCreateInfoEXT cb{};
    cb.sType = VK_STRUCTURE_TYPE_DEBUG_REPORT_CALLBACK_CREATE_INFO_EXT;
    cb.flags = VK_DEBUG_REPORT_WARNING_BIT_EXT | VK_DEBUG_REPORT_PERFORMANCE_WARNING_BIT_EXT |
               VK_DEBUG_REPORT_ERROR_BIT_EXT;
    cb.pfnCallback = debugReportCallback;
    // Failing to install the callback costs only the messages, so construction goes on; the null
    // handle makes the destructor skip its removal.
    if (create == nullptr || create(instance, &cb, nullptr, &callback) != VK_SUCCESS) {
      callback = VK_NULL_HANDLE;
      Log::e("VulkanApi: unable to setup validation callback");
    }
  }
}

VulkanApi::Impl::~Impl() {
  // The callback is a child of the instance and has to be destroyed before it.
  if (callback != VK_NULL_HANDLE && vkDestroyDebugReportCallbackEXT != nullptr)
    vkDestroyDebugReportCallbackEXT(instance, callback, nullptr);
  // Every device is gone by now; the instance goes too, so validation sees nothing left behind.
  if (instance != VK_NULL_HANDLE) vkDestroyInstance(instance, nullptr);
}

VkBool32 VulkanApi::Impl::debugReportCallback(VkDebugReportFlagsEXT flags,
                                              VkDebugReportObjectTypeEXT objectType, uint64_t object,
                                              size_t location, int32_t messageCode, const char*,
                                              const char* pMessage, void*) {
  // VK_FALSE is returned on every path, logged or dropped, because VK_TRUE would ask for the
  // Vulkan call that raised the message to be aborted.
  if (location == 0x1B7C7BE8 || location == 0xD5489F8A || location == 0xE3BA022A) return VK_FALSE;
  // This is an equality test, not a bit test: a message that carries another flag besides the
  // performance one is still logged.
  if (flags == VK_DEBUG_REPORT_PERFORMANCE_WARNING_BIT_EXT && messageCode == 0) return VK_FALSE;
  Log::e("VulkanApi: ", pMessage != nullptr ? pMessage : "", " object=", object,
         ", type=", int32_t(objectType), " th:", std::this_thread::get_id());
  return VK_FALSE;
}

namespace {
using Detail::VBuffer;
using Detail::VDevice;
using Detail::VTexture;

bool isDxt(TextureFormat f) {
  return f == TextureFormat::DXT1 || f == TextureFormat::DXT3 || f == TextureFormat::DXT5;
}

size_t levelBytes(TextureFormat frm, uint32_t w, uint32_t h) {
  const Size blocks = Pixmap::blockCount(frm, w, h);
  return Pixmap::blockSizeForFormat(frm) * size_t(blocks.w) * size_t(blocks.h);
}

// Block-compressed pixmaps carry their levels back to back; only levels the bytes hold are copied.
void checkDxtLevels(const Pixmap& p, uint32_t mipCnt) {
  uint32_t w = p.w(), h = p.h();
  size_t offset = 0;
  for (uint32_t i = 0; i < mipCnt; ++i) {
    // After the addition, offset is the end of level i, so the test covers that level's last byte.
    // The caller runs this check before it allocates or records anything.
    offset += levelBytes(p.format(), w, h);
    if (i >= p.mipCount() || offset > p.dataSize()) throw std::system_error(GraphicsErrc::InvalidTexture);
    // A side stops at 1 while the other goes on shrinking: 8 by 2 is followed by 4 by 1, 2 by 1
    // and 1 by 1.
    w = std::max(1u, w / 2);
    h = std::max(1u, h / 2);
  }
}
}  // namespace

AbstractGraphicsApi::PBuffer VulkanApi::Impl::createBuffer(VDevice& dev, const void* mem, size_t size,
                                                           MemUsage usage, BufferHeap heap) {
  // Other heaps hand the initial data straight to the allocator; the steps below are for device
  // memory only.
  if (heap != BufferHeap::Device) return PBuffer(new VBuffer(dev.allocator.alloc(mem, size, usage, heap)));
  const bool initialized = (usage & MemUsage::Initialized) == MemUsage::Initialized;
  // Device memory is written through transfers, which Vulkan allows only on transfer buffers.
  if (mem != nullptr || initialized) usage = usage | MemUsage::Transfer;
  PBuffer ret(new VBuffer(dev.allocator.alloc(nullptr, size, usage, heap)));
  auto& buf = static_cast<VBuffer&>(*ret);
  if (mem != nullptr) {
    buf.update(mem, 0, size);
    return ret;
  }
  if (!initialized || size == 0) return ret;
  // Fills write whole words only: the 1 to 3 bytes past the last one are copied in.
  const size_t words    = size & ~size_t(3);
  // A size of 10 splits into 8 bytes of words and a tail of 2.
  const size_t tail     = size - words;
  const uint8_t zero[4] = {};
  if (buf.isHostVisible()) {
    // Through the mapping, so a mapped read right after sees zeros, not a transfer still queued.
    if (words > 0) buf.fill(0, 0, words);
    if (tail > 0) buf.update(zero, words, tail);
    return ret;
  }
  auto& dx = *dev.data;
  PBuffer stage;
  // Copies have no four-byte rule, so the tail can go through a small staging buffer. When the
  // size is a multiple of four, stage stays null and is never used.
  if (tail > 0) {
    VBuffer s   = dx.allocStagingMemory(zero, tail, MemUsage::Transfer, BufferHeap::Upload);
    s.nonUniqId = I_None;
    stage       = PBuffer(new VBuffer(std::move(s)));
  }
  auto cmd = dx.get();
  cmd->begin(Detail::SyncHint::NoPendingReads);
  // The fill may still be queued when the caller lets go of the buffer, so the command buffer
  // takes its own reference.
  cmd->hold(ret);
  if (words > 0) cmd->fill(buf, 0, 0, words);
  if (tail > 0) {
    cmd->hold(stage);
    cmd->copy(buf, words, *stage, 0, tail);
  }
  cmd->end();
  dx.submit(std::move(cmd));
  return ret;
}

AbstractGraphicsApi::PTexture VulkanApi::Impl::createTexture(VDevice& dev, const Pixmap& p, TextureFormat frm,
                                                             uint32_t mipCnt) {
  const bool dxt = isDxt(frm);
  if (dxt) checkDxtLevels(p, mipCnt);
  const VkFormat format = Detail::nativeFormat(frm);
  auto& dx              = *dev.data;
  PBuffer stage(new VBuffer(dx.allocStagingMemory(p.data(), p.dataSize(), MemUsage::Transfer, BufferHeap::Upload)));
  PTexture ret(new VTexture(dev.allocator.alloc(p, mipCnt, format)));
  auto& tex = static_cast<VTexture&>(*ret);

  auto cmd = dx.get();
  cmd->begin(Detail::SyncHint::NoPendingReads);
  cmd->hold(stage);
  cmd->hold(ret);
  cmd->bless(tex, ResourceLayout::TransferDst);
  // Uncompressed pixmaps upload level 0 and derive the rest on the GPU. Compressed formats cannot
  // be rendered or blitted to, so each of their levels has to come from the pixmap.
  if (!dxt) {
    cmd->copy(tex, p.w(), p.h(), 0, *stage, 0);
    if (mipCnt > 1) cmd->generateMipmap(tex, p.w(), p.h(), mipCnt);
  } else {
    uint32_t w = p.w(), h = p.h();
    size_t offset = 0;
    for (uint32_t i = 0; i < mipCnt; ++i) {
      cmd->copy(tex, w, h, i, *stage, offset);
      // The offset must advance exactly as in checkDxtLevels. An 8 by 8 DXT1 chain has levels of
      // 32, 8, 8 and 8 bytes, at offsets 0, 32, 40 and 48.
      offset += levelBytes(frm, w, h);
      w = std::max(1u, w / 2);
      h = std::max(1u, h / 2);
    }
  }
  cmd->end();
  dx.submit(std::move(cmd));
  // Cleared only after submission, so the commands recorded above still see the id the texture was
  // allocated with; syncId() returns I_None from here on.
  tex.nonUniqId = I_None;
  return ret;
}

AbstractGraphicsApi::PTexture VulkanApi::Impl::createTexture(VDevice& dev, uint32_t w, uint32_t h,
                                                             uint32_t mipCnt, TextureFormat frm) {
  // The render-target type lets its destructor tell the framebuffer cache about its views. No
  // commands are recorded, so the contents are undefined until first written.
  return PTexture(new Detail::VTextureWithFbo(dev.allocator.alloc(w, h, 0, mipCnt, frm, false)));
}

namespace {
// Shared by both createStorage overloads: a depth of 0 asks for a 2D image. The image is filled
// with zeros, so a shader that reads before writing gets defined values.
AbstractGraphicsApi::PTexture storage(VDevice& dev, uint32_t w, uint32_t h, uint32_t d, uint32_t mipCnt,
                                      TextureFormat frm, bool noPendingReads) {
  AbstractGraphicsApi::PTexture ret(new VTexture(dev.allocator.alloc(w, h, d, mipCnt, frm, true)));
  auto& tex = static_cast<VTexture&>(*ret);
  auto& dx  = *dev.data;
  auto cmd  = dx.get();
  if (noPendingReads)
    cmd->begin(Detail::SyncHint::NoPendingReads);
  else
    cmd->begin();
  cmd->hold(ret);
  cmd->bless(tex, ResourceLayout::Default);
  cmd->fill(tex, 0);
  cmd->end();
  dx.submit(std::move(cmd));
  return ret;
}
}  // namespace

AbstractGraphicsApi::PTexture VulkanApi::Impl::createStorage(VDevice& dev, uint32_t w, uint32_t h,
                                                             uint32_t mipCnt, TextureFormat frm) {
  return storage(dev, w, h, 0, mipCnt, frm, true);
}

AbstractGraphicsApi::PTexture VulkanApi::Impl::createStorage(VDevice& dev, uint32_t w, uint32_t h, uint32_t d,
                                                             uint32_t mipCnt, TextureFormat frm) {
  // Unlike the 2D overload, this one begins its commands without the NoPendingReads hint.
  return storage(dev, w, h, d, mipCnt, frm, false);
}

void VulkanApi::Impl::readPixels(VDevice& dev, Pixmap& out, AbstractGraphicsApi::Texture& t, TextureFormat frm,
                                 uint32_t w, uint32_t h, uint32_t mip) {
  const size_t size = levelBytes(frm, w, h);
  auto& dx          = *dev.data;
  VBuffer stage     = dx.allocStagingMemory(nullptr, size, MemUsage::Transfer, BufferHeap::Readback);
  auto cmd          = dx.get();
  cmd->begin();
  cmd->copy(stage, 0, t, w, h, mip);
  cmd->end();
  // The staging buffer is a local that no command buffer holds, so the wait protects its lifetime
  // as well as making the data ready to read.
  dx.submitAndWait(std::move(cmd));
  Pixmap px(w, h, frm);
  // The smaller of the two sizes bounds the copy, so it cannot run past the pixmap. `out` is
  // replaced only afterwards and keeps its old contents if a step above throws.
  stage.read(px.data(), 0, std::min(size, px.dataSize()));
  out = std::move(px);
}

}  // namespace Vantor
