/*
 * Declares the Vulkan implementation of the abstract graphics interface and the flags it starts
 * with. Callers construct the api, pick a GPU from the device list, open it, and then pass that
 * device back into the factory calls. The api object has to outlive its devices, because they are
 * created from the instance held in its Impl.
 */
#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/utility/export.h>

#include <memory>

namespace Vantor {

// Values are bits of a mask: the constructor tests bit 0 alone, so a new flag needs a bit of its
// own.
enum class ApiFlags : uint16_t {
  NoFlags    = 0,
  Validation = 1,
};

// The Vulkan backend: the instance (with validation on request), the GPU list, and the factories of
// every backend object.
class VANTOR_API VulkanApi : public AbstractGraphicsApi {
 public:
  explicit VulkanApi(ApiFlags flags = ApiFlags::NoFlags);
  ~VulkanApi() override;

  std::vector<Props> devices() const override;
  // Returns an owning raw pointer, which Device::Impl deletes, and throws NoDevice rather than
  // returning null.
  Device* createDevice(std::string_view gpuName) override;
  Swapchain* createSwapchain(SystemApi::Window* w, Device* d) override;
  PPipeline createPipeline(Device* d, const RenderState& st, Topology tp, const Shader* const* sh,
                           size_t cnt) override;
  PCompPipeline createComputePipeline(Device* d, Shader* shader) override;
  PShader createShader(Device* d, const void* source, size_t src_size) override;
  CommandBuffer* createCommandBuffer(Device* d) override;
  TimestampPool* createTimestampPool(Device* d, uint32_t capacity) override;
  DescArray* createDescriptors(Device* d, Texture** tex, size_t cnt, uint32_t mipLevel) override;
  DescArray* createDescriptors(Device* d, Texture** tex, size_t cnt, uint32_t mipLevel,
                               const Sampler& smp) override;
  DescArray* createDescriptors(Device* d, Buffer** buf, size_t cnt) override;
  PBuffer createBuffer(Device* d, const void* mem, size_t size, MemUsage usage, BufferHeap flg) override;
  PTexture createTexture(Device* d, const Pixmap& p, TextureFormat frm, uint32_t mipCnt) override;
  PTexture createTexture(Device* d, uint32_t w, uint32_t h, uint32_t mipCnt, TextureFormat frm) override;
  PTexture createStorage(Device* d, uint32_t w, uint32_t h, uint32_t mipCnt, TextureFormat frm) override;
  PTexture createStorage(Device* d, uint32_t w, uint32_t h, uint32_t depth, uint32_t mipCnt,
                         TextureFormat frm) override;
  AccelerationStructure* createBottomAccelerationStruct(Device* d, const RtGeometry* geom,
                                                        size_t size) override;
  AccelerationStructure* createTopAccelerationStruct(Device* d, const RtInstance* inst,
                                                     AccelerationStructure* const* as, size_t size) override;
  void readPixels(Device* d, Pixmap& out, PTexture t, TextureFormat frm, uint32_t w, uint32_t h, uint32_t mip,
                  bool storageImg) override;
  void readBytes(Device* d, Buffer* buf, void* out, size_t size) override;
  void present(Device* d, Swapchain* sw) override;
  std::shared_ptr<Fence> submit(Device* d, CommandBuffer* cmd) override;
  void getCaps(Device* d, Props& props) override;

  // Only declared here, which keeps the Vulkan headers away from code that includes this one.
  struct Impl;

 private:
  // Points to a type that is incomplete here, so the constructor and destructor must be defined
  // where Impl is complete.
  std::unique_ptr<Impl> impl;
};

}  // namespace Vantor
