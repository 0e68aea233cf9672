#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/gapi/resourcestate.h>
#include <Vantor/gapi/shaderreflection.h>
#include <Vantor/gapi/vulkan/vcommandlog.h>
#include <Vantor/gapi/vulkan/vcommandpool.h>
#include <Vantor/gapi/vulkan/vframebuffermap.h>
#include <Vantor/gapi/vulkan/vpushdescriptor.h>
#include <Vantor/gapi/vulkan/vswapchain.h>
#include <Vantor/utility/smalllist.h>

#include <vulkan/vulkan.h>

#include <memory>
#include <vector>

namespace Vantor::Detail {

class VDevice;

class VPipeline;
class VCompPipeline;

// Records into a chain of primary command buffers (the chunks) so that barriers a render pass needs
// can still be written at the end of the chunk before it.
class VANTOR_API VCommandBuffer : public AbstractGraphicsApi::CommandBuffer {
 public:
  static constexpr size_t MaxPushData = 256;

  enum RpState : uint8_t {
    NoRecording    = 0,
    Idle           = 1,
    RenderPass     = 2,
    PostRenderPass = 3,
    Compute        = 4,
  };

  struct Chunk {
    VkCommandBuffer impl = VK_NULL_HANDLE;
  };

  // The attachment formats of the pass in progress; pipelines are instantiated against them.
  struct PipelineInfo : VkPipelineRenderingCreateInfoKHR {
    VkFormat colorFrm[MaxFramebufferAttachments] = {};
  };

  struct Push {
    uint8_t data[MaxPushData] = {};
    // Wide enough for a full block: 256 does not fit a byte.
    uint32_t size = 0;
    bool durty    = false;
  };

  struct Bindings : Detail::Bindings {
    NonUniqResId read  = I_None;
    NonUniqResId write = I_None;
    // A bound read-write storage buffer lives in host-visible memory.
    bool host  = false;
    bool durty = false;
  };

  // The pure decisions of a pass begin, kept apart so they can be checked without a device.
  static VkAttachmentLoadOp loadOp(AccessOp op);
  // NONE exists only with Vulkan 1.3 or the load-store-op-none extension; STORE keeps the
  // contents just the same where it does not.
  static VkAttachmentStoreOp storeOp(AccessOp op, bool hasStoreOpNone);
  static bool isDepthAttachment(TextureFormat f);

  VCommandBuffer(VDevice& device, VkCommandPoolCreateFlags flags);
  ~VCommandBuffer() override;

  void beginRendering(const FrameBufferDesc& fbo, size_t fboSize, uint32_t width, uint32_t height) override;
  void endRendering() override;
  void barrier(const AbstractGraphicsApi::SyncDesc& s, const AbstractGraphicsApi::BarrierDesc* desc,
               size_t cnt) override;
  void generateMipmap(AbstractGraphicsApi::Texture& img, uint32_t texWidth, uint32_t texHeight,
                      uint32_t mipLevels) override;
  void copy(AbstractGraphicsApi::Buffer& dst, size_t offset, AbstractGraphicsApi::Texture& src,
            uint32_t width, uint32_t height, uint32_t mip) override;
  bool isRecording() const override { return state != NoRecording; }
  void begin(SyncHint hint) override;
  void begin() override { begin(SyncHint::None); }
  void end() override;
  void reset() override;
  void setPipeline(AbstractGraphicsApi::Pipeline& p) override;
  void setComputePipeline(AbstractGraphicsApi::CompPipeline& p) override;
  void setPushData(const void* data, size_t size) override;
  void setBinding(size_t id, AbstractGraphicsApi::Texture* tex, uint32_t mipLevel,
                  const ComponentMapping& map, const Sampler& smp) override;
  void setBinding(size_t id, AbstractGraphicsApi::Buffer* buf, size_t offset) override;
  void setBinding(size_t id, AbstractGraphicsApi::DescArray* arr) override;
  void setBinding(size_t id, AbstractGraphicsApi::AccelerationStructure* tlas) override;
  void setBinding(size_t id, const Sampler& smp) override;
  void setViewport(const Rect& r) override;
  void setScissor(const Rect& r) override;
  void setDebugMarker(std::string_view tag) override;
  void resetTimestamps(AbstractGraphicsApi::TimestampPool& pool) override;
  void writeTimestamp(AbstractGraphicsApi::TimestampPool& pool, uint32_t index) override;
  void draw(const AbstractGraphicsApi::Buffer* ivbo, size_t stride, size_t voffset, size_t vsize,
            size_t firstInstance, size_t instanceCount) override;
  void drawIndexed(const AbstractGraphicsApi::Buffer* ivbo, size_t stride, size_t voffset,
                   const AbstractGraphicsApi::Buffer& iibo, IndexClass cls, size_t ioffset, size_t isize,
                   size_t firstInstance, size_t instanceCount) override;
  void drawIndirect(const AbstractGraphicsApi::Buffer& indirect, size_t offset) override;
  void dispatchMesh(size_t x, size_t y, size_t z) override;
  void dispatchMeshIndirect(const AbstractGraphicsApi::Buffer& indirect, size_t offset) override;
  void dispatch(size_t x, size_t y, size_t z) override;
  void dispatchIndirect(const AbstractGraphicsApi::Buffer& indirect, size_t offset) override;

  // Transfers: each registers its hazards with the tracker, flushes, then records.
  void copy(AbstractGraphicsApi::Buffer& dst, size_t offDst, const AbstractGraphicsApi::Buffer& src,
            size_t offSrc, size_t size);
  void copy(AbstractGraphicsApi::Buffer& dst, size_t offDst, const void* src, size_t size);
  void copy(AbstractGraphicsApi::Texture& dst, size_t width, size_t height, size_t mip,
            const AbstractGraphicsApi::Buffer& src, size_t offset);
  void fill(AbstractGraphicsApi::Buffer& dst, size_t off, uint32_t value, size_t size);
  void fill(AbstractGraphicsApi::Texture& dst, uint32_t value);
  void blit(AbstractGraphicsApi::Texture& src, uint32_t srcW, uint32_t srcH, uint32_t srcMip,
            AbstractGraphicsApi::Texture& dst, uint32_t dstW, uint32_t dstH, uint32_t dstMip);
  // Puts a new texture into `layout` whatever it held before.
  void bless(AbstractGraphicsApi::Texture& img, ResourceLayout layout);
  // Acceleration-structure builds into `dst`, whose storage is `bbo`/`tbo`; only on a device with
  // ray queries (std::system_error UnsupportedExtension elsewhere).
  void buildBlas(VkAccelerationStructureKHR dst, AbstractGraphicsApi::Buffer& bbo,
                 AbstractGraphicsApi::BlasBuildCtx& ctx, AbstractGraphicsApi::Buffer& scratch);
  void buildTlas(VkAccelerationStructureKHR dst, AbstractGraphicsApi::Buffer& tbo,
                 const AbstractGraphicsApi::Buffer& instances, uint32_t count,
                 AbstractGraphicsApi::Buffer& scratch);

  // Closes the current command buffer into the chunk list and starts a new one.
  void newChunk();
  void pushChunk();
  // Makes the submission wait for swapchain image `imgId`; each image once.
  void addDependency(VSwapchain& sw, size_t imgId);

  SmallList<Chunk, 32> chunks;
  std::vector<VSwapchain::Sync*> swapchainSync;
  VDevice& device;
  VCommandPool pool;
  VkCommandBuffer impl = VK_NULL_HANDLE;
  ResourceState resState;
  // The render pass of the emulated pass in progress; pipelines are built against it.
  std::shared_ptr<VFramebufferMap::RenderPass> passRp;
  PipelineInfo passDyn = {};
  Push pushData;
  Bindings bindings;
  VPushDescriptor pushDescriptors{device};
  RpState state                  = NoRecording;
  VPipeline* curDrawPipeline     = nullptr;
  VCompPipeline* curCompPipeline = nullptr;
  VkBuffer curVbo                = VK_NULL_HANDLE;
  size_t vboStride               = 0;
  // The layout of the pipeline bound last; null makes the next draw or dispatch bind one.
  VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
  bool isDbgRegion                = false;
  // Attached by tests only.
  VCommandLog* log = nullptr;

 private:
  VkCommandBuffer allocBuffer();
  void freeBuffer(VkCommandBuffer cb);
  void setImpl(VkCommandBuffer cb);
  void vkCmdBeginRenderingKHR(VkCommandBuffer cmd, const VkRenderingInfoKHR* info);
  void closeDebugRegion();
  void checkSlot(size_t id) const;
  void attachmentView(const FrameBufferDesc& fbo, size_t i, VkImageView& view, VkFormat& format);
  void logPass(VCommandLog::Kind kind, const VkRenderingInfoKHR& info, uint64_t rp, uint64_t fb);
  void bindVertexBuffer(const AbstractGraphicsApi::Buffer* ivbo, size_t stride);
  // The descriptor set, the pipeline and the push constants a draw or dispatch needs, each only
  // when it changed.
  void commitGraphics();
  void commitCompute();
  // The stride of the pipeline's vertex declaration, the one draws start from.
  static size_t defaultStride(const VPipeline& p);
  // What the bound resources give the tracker: compute starts afresh, graphics gathers over a pass.
  void handleSync(const ShaderReflection::LayoutDesc& lay, const ShaderReflection::SyncDesc& sync,
                  bool compute);
  template <class P>
  VkPipelineLayout bindSet(P& p, VkPipelineBindPoint point);
  void bindPipeline(VkPipelineBindPoint point, VkPipeline pso, VkPipelineLayout lay);
  void pushConstants(const ShaderReflection::PushBlock& pb);
};

}  // namespace Vantor::Detail
