#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/utility/export.h>

#include <vector>

namespace Vantor::Detail {

// Turns what a command buffer reports (storage reads and writes per stage, image layouts) into
// barrier batches. Resources are known only by their identity bits, so resources that share a bit
// synchronise together: conservative, never unsafe.
class VANTOR_API ResourceState final {
 public:
  using CommandBuffer = AbstractGraphicsApi::CommandBuffer;
  using Texture       = AbstractGraphicsApi::Texture;
  using Swapchain     = AbstractGraphicsApi::Swapchain;

  static constexpr uint32_t AllMips = AbstractGraphicsApi::AllMips;

  struct Usage {
    NonUniqResId read  = I_None;
    NonUniqResId write = I_None;
    bool speculative   = false;
  };

  ResourceState();

  void onUavUsage(const Usage& u, PipelineStage st, bool host);
  void onUavUsage(NonUniqResId read, NonUniqResId write, PipelineStage st, bool host);
  void onTranferUsage(NonUniqResId read, NonUniqResId write, bool host);
  void joinWriters(PipelineStage st);
  void clearReaders();
  void fillReads();

  void setLayout(Swapchain& s, uint32_t id, ResourceLayout lay, bool discard);
  void setLayout(Texture& t, ResourceLayout lay, uint32_t mip, bool discard);
  void forceLayout(Texture& t, ResourceLayout lay);

  void beginRendering(CommandBuffer& cmd, const FrameBufferDesc& desc);
  void endRendering(CommandBuffer& cmd);
  void flush(CommandBuffer& cmd);
  void finalize(CommandBuffer& cmd);

  struct ImgState {
    Swapchain* sw       = nullptr;
    Texture* img        = nullptr;
    uint32_t id         = 0;
    ResourceLayout last = ResourceLayout::Default;
    ResourceLayout next = ResourceLayout::Default;
    bool discard        = false;
  };

  struct Stage {
    NonUniqResId depend[S_Count] = {};
  };

  // For inspection by the command buffer and its tests.
  const std::vector<ImgState>& images() const { return imgState; }
  SyncStage pendingSource() const { return uavSrcBarrier; }
  SyncStage pendingDestination() const { return uavDstBarrier; }

 private:
  ImgState& findImg(Texture* img, Swapchain* sw, uint32_t id, bool discard);
  void emitBarriers(CommandBuffer& cmd, const AbstractGraphicsApi::SyncDesc& d,
                    AbstractGraphicsApi::BarrierDesc* b, size_t cnt);
  void resetToInitial();

  FrameBufferDesc fbo;
  size_t fboCount = 0;
  std::vector<ImgState> imgState;
  Stage uavRead[S_Count];
  Stage uavWrite[S_Count];
  SyncStage uavSrcBarrier = SyncStage::None;
  SyncStage uavDstBarrier = SyncStage::None;
};

}  // namespace Vantor::Detail
