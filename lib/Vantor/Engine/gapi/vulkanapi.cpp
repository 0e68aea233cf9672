/*
 * Connects the abstract graphics interface to the Vulkan objects that do the work. The instance
 * state sits in the Impl, and the physical devices are enumerated afresh whenever GPUs are listed
 * or one is opened. Factory calls take an abstract device handle, cast it down to VDevice and
 * build the matching backend object on it. Buffers, textures and pixel reads go through the static
 * recipes of Impl instead. Features that a GPU may lack, such as non-uniform indexing and ray
 * queries, are checked against the device properties before the object is built.
 */
#include "vulkanapi.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/gapi/vulkan/vaccelerationstructure.h>
#include <Vantor/gapi/vulkan/vbuffer.h>
#include <Vantor/gapi/vulkan/vcommandbuffer.h>
#include <Vantor/gapi/vulkan/vcomppipeline.h>
#include <Vantor/gapi/vulkan/vdescriptorarray.h>
#include <Vantor/gapi/vulkan/vdevice.h>
#include <Vantor/gapi/vulkan/vpipeline.h>
#include <Vantor/gapi/vulkan/vshader.h>
#include <Vantor/gapi/vulkan/vswapchain.h>
#include <Vantor/gapi/vulkan/vtexture.h>
#include <Vantor/gapi/vulkan/vtimestamppool.h>
#include <Vantor/gapi/vulkan/vtopaccelerationstructure.h>
#include <Vantor/gapi/vulkan/vulkanapi_impl.h>

#include <cstring>
#include <system_error>

namespace Vantor {

using namespace Detail;

namespace {
// Uses Vulkan's two-call pattern: the first call yields the count, the second fills the array. The
// second call rewrites the count with the number of handles written, so the final resize drops
// entries that were not filled. Without GPUs the result is an empty vector.
std::vector<VkPhysicalDevice> physicalDevices(VkInstance instance) {
  uint32_t count = 0;
  vkEnumeratePhysicalDevices(instance, &count, nullptr);
  std::vector<VkPhysicalDevice> dev(count);
  if (count > 0) vkEnumeratePhysicalDevices(instance, &count, dev.data());
  dev.resize(count);
  return dev;
}

// An unchecked downcast: the handle must be non-null and come from createDevice of this backend.
VDevice& vdev(AbstractGraphicsApi::Device* d) {
  return *static_cast<VDevice*>(d);
}

// Descriptor arrays live in update-after-bind sets, which need non-uniform indexing.
VDevice& bindlessDevice(AbstractGraphicsApi::Device* d) {
  auto& dev = vdev(d);
  if (!dev.props.descriptors.nonUniformIndexing)
    throw std::system_error(GraphicsErrc::UnsupportedExtension, "nonUniformIndexing");
  return dev;
}
}  // namespace

// Only bit 0 of the flags is read, so Validation (1) gives true and NoFlags (0) gives false.
VulkanApi::VulkanApi(ApiFlags flags) : impl(std::make_unique<Impl>((uint16_t(flags) & 1) != 0)) {}

// Defaulted here rather than in the header because deleting the Impl needs its complete type.
VulkanApi::~VulkanApi() = default;

std::vector<AbstractGraphicsApi::Props> VulkanApi::devices() const {
  const auto pdev = physicalDevices(impl->instance);
  std::vector<Props> ret;
  ret.reserve(pdev.size());
  for (auto d : pdev) {
    VDevice::VkProps p;
    VDevice::deviceProps(impl->instance, impl->hasDeviceFeatures2, d, p);
    // The queue query comes before isSuitable, which judges the graphics family held in p.
    VDevice::deviceQueueProps(d, p);
    if (!Impl::isSuitable(VDevice::extensionsList(d), p.graphicsFamily)) continue;
    // The cast keeps only the portable Props part, so Vulkan-specific fields do not reach the
    // caller.
    ret.push_back(static_cast<const Props&>(p));
  }
  return ret;
}

// Takes the first GPU, in enumeration order, that both answers to the name and is suitable. The
// name is tested first, right after deviceProps has filled p, which spares other GPUs the queue
// and extension queries. An empty GPU list and a list without a match end in the same NoDevice
// error, and the caller owns the returned device.
AbstractGraphicsApi::Device* VulkanApi::createDevice(std::string_view gpuName) {
  const auto pdev = physicalDevices(impl->instance);
  if (pdev.empty()) throw std::system_error(GraphicsErrc::NoDevice);
  for (auto d : pdev) {
    VDevice::VkProps p;
    VDevice::deviceProps(impl->instance, impl->hasDeviceFeatures2, d, p);
    if (!Impl::nameMatches(gpuName, p.name)) continue;
    VDevice::deviceQueueProps(d, p);
    if (!Impl::isSuitable(VDevice::extensionsList(d), p.graphicsFamily)) continue;
    return new VDevice(impl->instance, impl->hasDeviceFeatures2, d);
  }
  throw std::system_error(GraphicsErrc::NoDevice);
}

AbstractGraphicsApi::Swapchain* VulkanApi::createSwapchain(SystemApi::Window* w, Device* d) {
  return new VSwapchain(vdev(d), w);
}

AbstractGraphicsApi::PPipeline VulkanApi::createPipeline(Device* d, const RenderState& st, Topology tp,
                                                         const Shader* const* sh, size_t cnt) {
  // The local array has room for MaxStages entries, so a larger count must be refused before the
  // copy loop.
  if (cnt > VPipeline::MaxStages) throw std::system_error(GraphicsErrc::InvalidShaderModule);
  const VShader* shaders[VPipeline::MaxStages] = {};
  // Null entries stay null through the cast; Device::implPipeline relies on this to mark absent
  // stages.
  for (size_t i = 0; i < cnt; ++i) shaders[i] = static_cast<const VShader*>(sh[i]);
  return PPipeline(new VPipeline(vdev(d), tp, st, shaders, cnt));
}

AbstractGraphicsApi::PCompPipeline VulkanApi::createComputePipeline(Device* d, Shader* shader) {
  return PCompPipeline(new VCompPipeline(vdev(d), *static_cast<const VShader*>(shader)));
}

AbstractGraphicsApi::PShader VulkanApi::createShader(Device* d, const void* source, size_t src_size) {
  return PShader(new VShader(vdev(d), source, src_size));
}

AbstractGraphicsApi::CommandBuffer* VulkanApi::createCommandBuffer(Device* d) {
  // The pool flag lets a command buffer be reset on its own instead of with its whole pool.
  return new VCommandBuffer(vdev(d), VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT);
}

AbstractGraphicsApi::TimestampPool* VulkanApi::createTimestampPool(Device* d, uint32_t capacity) {
  // The pool arrives in an owning pointer; release hands that ownership to the caller along with
  // the raw pointer.
  return VTimestampPool::create(vdev(d), capacity).release();
}

AbstractGraphicsApi::DescArray* VulkanApi::createDescriptors(Device* d, Texture** tex, size_t cnt,
                                                             uint32_t mipLevel) {
  return new VDescriptorArray(bindlessDevice(d), tex, cnt, mipLevel);
}

AbstractGraphicsApi::DescArray* VulkanApi::createDescriptors(Device* d, Texture** tex, size_t cnt,
                                                             uint32_t mipLevel, const Sampler& smp) {
  return new VDescriptorArray(bindlessDevice(d), tex, cnt, mipLevel, smp);
}

AbstractGraphicsApi::DescArray* VulkanApi::createDescriptors(Device* d, Buffer** buf, size_t cnt) {
  return new VDescriptorArray(bindlessDevice(d), buf, cnt);
}

AbstractGraphicsApi::PBuffer VulkanApi::createBuffer(Device* d, const void* mem, size_t size, MemUsage usage,
                                                     BufferHeap flg) {
  return Impl::createBuffer(vdev(d), mem, size, usage, flg);
}

AbstractGraphicsApi::PTexture VulkanApi::createTexture(Device* d, const Pixmap& p, TextureFormat frm,
                                                       uint32_t mipCnt) {
  return Impl::createTexture(vdev(d), p, frm, mipCnt);
}

AbstractGraphicsApi::PTexture VulkanApi::createTexture(Device* d, uint32_t w, uint32_t h, uint32_t mipCnt,
                                                       TextureFormat frm) {
  return Impl::createTexture(vdev(d), w, h, mipCnt, frm);
}

AbstractGraphicsApi::PTexture VulkanApi::createStorage(Device* d, uint32_t w, uint32_t h, uint32_t mipCnt,
                                                       TextureFormat frm) {
  return Impl::createStorage(vdev(d), w, h, mipCnt, frm);
}

AbstractGraphicsApi::PTexture VulkanApi::createStorage(Device* d, uint32_t w, uint32_t h, uint32_t depth,
                                                       uint32_t mipCnt, TextureFormat frm) {
  return Impl::createStorage(vdev(d), w, h, depth, mipCnt, frm);
}

AbstractGraphicsApi::AccelerationStructure* VulkanApi::createBottomAccelerationStruct(Device* d,
                                                                                      const RtGeometry* geom,
                                                                                      size_t size) {
  auto& dx = vdev(d);
  // Checked before construction, so no acceleration structure object is started on a GPU without
  // ray queries.
  if (!dx.props.raytracing.rayQuery) throw std::system_error(GraphicsErrc::UnsupportedExtension, "rayQuery");
  return new VAccelerationStructure(dx, geom, size);
}

AbstractGraphicsApi::AccelerationStructure* VulkanApi::createTopAccelerationStruct(
    Device* d, const RtInstance* inst, AccelerationStructure* const* as, size_t size) {
  auto& dx = vdev(d);
  if (!dx.props.raytracing.rayQuery) throw std::system_error(GraphicsErrc::UnsupportedExtension, "rayQuery");
  return new VTopAccelerationStructure(dx, inst, as, size);
}

// The texture is dereferenced at once and must not be empty; Device::implReadPixels refuses an
// empty one before it calls this.
void VulkanApi::readPixels(Device* d, Pixmap& out, PTexture t, TextureFormat frm, uint32_t w, uint32_t h,
                           uint32_t mip, bool) {
  Impl::readPixels(vdev(d), out, *t, frm, w, h, mip);
}

void VulkanApi::readBytes(Device*, Buffer* buf, void* out, size_t size) {
  // Reads from offset 0 and does not compare the size with the buffer here; Device::readBytes does
  // that for its callers.
  buf->read(out, 0, size);
}

void VulkanApi::present(Device*, Swapchain* sw) {
  static_cast<VSwapchain*>(sw)->present();
}

std::shared_ptr<AbstractGraphicsApi::Fence> VulkanApi::submit(Device* d, CommandBuffer* cmd) {
  return vdev(d).submit(*static_cast<VCommandBuffer*>(cmd));
}

void VulkanApi::getCaps(Device* d, Props& props) {
  // Copies only the Props part of the device's wider property record, by value, so the caller's
  // copy does not follow later changes.
  props = static_cast<const Props&>(vdev(d).props);
}

}  // namespace Vantor
