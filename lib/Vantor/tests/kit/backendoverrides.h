#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// Every operation of the graphics backend interface, declared as an override, for the body of a
// kit class derived from Vantor::AbstractGraphicsApi. The kit's backends stand in for the whole
// interface, so they share one list: a call added to the interface is declared for all of them
// here, and each one's source file says what it does with it.
#define VANTOR_KIT_BACKEND_OVERRIDES                                                                   \
  std::vector<Props> devices() const override;                                                         \
  Device* createDevice(std::string_view gpuName) override;                                             \
  Swapchain* createSwapchain(Vantor::SystemApi::Window* w, Device* d) override;                        \
  PPipeline createPipeline(Device* d, const Vantor::RenderState& st, Vantor::Topology tp,              \
                           const Shader* const* sh, size_t cnt) override;                              \
  PCompPipeline createComputePipeline(Device* d, Shader* shader) override;                             \
  PShader createShader(Device* d, const void* source, size_t src_size) override;                       \
  CommandBuffer* createCommandBuffer(Device* d) override;                                              \
  DescArray* createDescriptors(Device* d, Texture** tex, size_t cnt, uint32_t mipLevel) override;      \
  DescArray* createDescriptors(Device* d, Texture** tex, size_t cnt, uint32_t mipLevel,                \
                               const Vantor::Sampler& smp) override;                                   \
  DescArray* createDescriptors(Device* d, Buffer** buf, size_t cnt) override;                          \
  PBuffer createBuffer(Device* d, const void* mem, size_t size, Vantor::MemUsage usage,                \
                       Vantor::BufferHeap flg) override;                                               \
  PTexture createTexture(Device* d, const Vantor::Pixmap& p, Vantor::TextureFormat frm,                \
                         uint32_t mipCnt) override;                                                    \
  PTexture createTexture(Device* d, uint32_t w, uint32_t h, uint32_t mipCnt,                           \
                         Vantor::TextureFormat frm) override;                                          \
  PTexture createStorage(Device* d, uint32_t w, uint32_t h, uint32_t mipCnt,                           \
                         Vantor::TextureFormat frm) override;                                          \
  PTexture createStorage(Device* d, uint32_t w, uint32_t h, uint32_t depth, uint32_t mipCnt,           \
                         Vantor::TextureFormat frm) override;                                          \
  AccelerationStructure* createBottomAccelerationStruct(Device* d, const RtGeometry* geom,              \
                                                        size_t size) override;                         \
  AccelerationStructure* createTopAccelerationStruct(Device* d, const Vantor::RtInstance* inst,        \
                                                     AccelerationStructure* const* as, size_t size)    \
      override;                                                                                        \
  void readPixels(Device* d, Vantor::Pixmap& out, PTexture t, Vantor::TextureFormat frm, uint32_t w,   \
                  uint32_t h, uint32_t mip, bool storageImg) override;                                 \
  void readBytes(Device* d, Buffer* buf, void* out, size_t size) override;                             \
  void present(Device* d, Swapchain* sw) override;                                                     \
  std::shared_ptr<Fence> submit(Device* d, CommandBuffer* cmd) override;                               \
  void getCaps(Device* d, Props& props) override;
