/*
 * Collects resource use and layout requests between flushes and turns them into barriers on the
 * command buffer. Storage use is compared with what earlier uses left pending, and a conflict
 * widens one accumulated source and destination pair; layout requests only change an image's
 * `next`. `flush` first counts attachment layouts as draw-stage use, then sends the pair together
 * with the images whose `next` differs from `last`. Nothing reaches the command buffer before
 * `flush` or `finalize`, so a caller has to flush after stating its uses and before recording the
 * work that relies on them.
 */
#include "resourcestate.h"

#include <algorithm>
#include <tuple>

namespace Vantor::Detail {

namespace {

SyncStage readFlags(PipelineStage p) {
  switch (p) {
    case S_Transfer:
      return SyncStage::TransferSrc;
    case S_Indirect:
      return SyncStage::Indirect;
    case S_RtAs:
      return SyncStage::RtAsRead;
    case S_Compute:
      return SyncStage::ComputeRead;
    case S_Graphics:
      return SyncStage::GraphicsRead;
    case S_Draw:
      return SyncStage::GraphicsDraw | SyncStage::GraphicsDepth;
    default:
      return SyncStage::None;
  }
}

SyncStage writeFlags(PipelineStage p) {
  switch (p) {
    case S_Transfer:
      return SyncStage::TransferDst;
    case S_Indirect:
      return SyncStage::None;
    case S_RtAs:
      return SyncStage::RtAsWrite;
    case S_Compute:
      return SyncStage::ComputeWrite;
    case S_Graphics:
      return SyncStage::GraphicsWrite;
    case S_Draw:
      return SyncStage::GraphicsDraw | SyncStage::GraphicsDepth;
    default:
      return SyncStage::None;
  }
}

bool isDepth(TextureFormat f) {
  return f >= TextureFormat::Depth16 && f <= TextureFormat::Depth32F;
}

// DepthReadOnly does not count, so `flush` records no draw-stage write for a depth buffer that is
// only read.
bool isAttachLayout(ResourceLayout l) {
  return l == ResourceLayout::ColorAttach || l == ResourceLayout::DepthAttach;
}

}  // namespace

ResourceState::ResourceState() {
  resetToInitial();
}

void ResourceState::resetToInitial() {
  imgState.clear();
  for (size_t x = 0; x < S_Count; ++x)
    for (size_t y = 0; y < S_Count; ++y) {
      // Entry x, `depend[y]` holds the uses by stage y that stage x has not yet waited for. Reads
      // before this recording are unknown, so all are assumed: a first write waits for readers,
      // while a first read finds no pending write and adds no barrier.
      uavRead[x].depend[y]  = I_All;
      uavWrite[x].depend[y] = I_None;
    }
  uavSrcBarrier = SyncStage::None;
  uavDstBarrier = SyncStage::None;
}

void ResourceState::onUavUsage(const Usage& u, PipelineStage st, bool host) {
  SyncStage src = SyncStage::None, dst = SyncStage::None;
  bool any = false;
  for (uint8_t i = S_First; i < S_Count; ++i) {
    auto p   = PipelineStage(i);
    auto& wr = uavWrite[st].depend[p];
    auto& rd = uavRead[st].depend[p];
    bool hit = true;
    // Compute writes a resource and Graphics then reads it: the second branch matches at p =
    // S_Compute, giving source ComputeRead | ComputeWrite and destination GraphicsRead. Two reads
    // match no branch and need no barrier.
    if ((wr & u.write) != I_None) {
      src |= readFlags(p) | writeFlags(p);
      dst |= readFlags(st) | writeFlags(st);
    } else if ((wr & u.read) != I_None) {
      src |= readFlags(p) | writeFlags(p);
      dst |= readFlags(st);
    } else if ((rd & u.write) != I_None) {
      src |= readFlags(p);
      dst |= writeFlags(st);
    } else {
      hit = false;
    }
    if (hit) {
      rd  = I_None;
      wr  = I_None;
      any = true;
    }
  }
  if (any) {
    uavSrcBarrier |= src;
    uavDstBarrier |= dst;
  }
  // Added even when no stage conflicts, which can leave a destination without a source; `flush`
  // therefore tests the destination.
  if (host) uavDstBarrier |= SyncStage::TransferHost;
  if (u.speculative) return;
  // Recorded after the comparison, so a use does not conflict with itself. The row of `st` is
  // included, which is why two compute writes to one resource in a row get a barrier.
  for (size_t x = 0; x < S_Count; ++x) {
    uavRead[x].depend[st] |= u.read;
    uavWrite[x].depend[st] |= u.write;
  }
}

void ResourceState::onUavUsage(NonUniqResId read, NonUniqResId write, PipelineStage st, bool host) {
  onUavUsage(Usage{read, write, false}, st, host);
}

void ResourceState::onTranferUsage(NonUniqResId read, NonUniqResId write, bool host) {
  onUavUsage(Usage{read, write, false}, S_Transfer, host);
}

void ResourceState::joinWriters(PipelineStage st) {
  // Reading I_All meets a pending write of whatever resource, and being speculative it leaves no
  // read behind for later writes to wait on.
  onUavUsage(Usage{I_All, I_None, true}, st, false);
}

void ResourceState::clearReaders() {
  for (auto& s : uavRead)
    for (auto& d : s.depend) d = I_None;
}

void ResourceState::fillReads() {
  for (auto& s : uavRead)
    for (auto& d : s.depend) d = I_All;
}

ResourceState::ImgState& ResourceState::findImg(Texture* img, Swapchain* sw, uint32_t id, bool discard) {
  for (auto& i : imgState)
    if (i.sw == sw && i.id == id && i.img == img) return i;
  // An image that is not listed is taken to be in Default. The push may move the vector, so a
  // returned reference holds only until the next call.
  imgState.push_back(ImgState{sw, img, id, ResourceLayout::Default, ResourceLayout::Default, discard});
  return imgState.back();
}

void ResourceState::setLayout(Swapchain& s, uint32_t id, ResourceLayout lay, bool discard) {
  auto& r   = findImg(nullptr, &s, id, discard);
  // `last` stays as it is, so requests made before one `flush` collapse: Default to ColorAttach
  // and back to Default emits no transition.
  r.next    = lay;
  r.discard = discard;
}

void ResourceState::setLayout(Texture& t, ResourceLayout lay, uint32_t mip, bool discard) {
  if (mip == AllMips) {
    const uint32_t n = t.mipCount();
    for (uint32_t i = 0; i < n; ++i) setLayout(t, lay, i, discard);
    return;
  }
  auto& r   = findImg(&t, nullptr, mip, discard);
  r.next    = lay;
  r.discard = discard;
}

void ResourceState::forceLayout(Texture& t, ResourceLayout lay) {
  const uint32_t n = t.mipCount();
  for (uint32_t i = 0; i < n; ++i) {
    auto& r   = findImg(&t, nullptr, i, false);
    // With `last` equal to `next`, `flush` emits no transition: the image is taken to be in this
    // layout already.
    r.last    = lay;
    r.next    = lay;
    r.discard = false;
  }
}

void ResourceState::beginRendering(CommandBuffer&, const FrameBufferDesc& desc) {
  fbo      = desc;
  fboCount = 0;
  for (size_t i = 0; i < MaxFramebufferAttachments + 1; ++i) {
    // The first empty slot ends the list, so attachments must be packed without gaps.
    if (desc.att[i] == nullptr && desc.sw[i] == nullptr) break;
    ++fboCount;
    const auto& d = desc.desc[i];
    ImgState* r   = desc.sw[i] != nullptr ? &findImg(nullptr, desc.sw[i], desc.imgId[i], false)
                                          : &findImg(desc.att[i], nullptr, 0, false);
    if (!isDepth(desc.frm[i])) {
      r->next    = ResourceLayout::ColorAttach;
      r->discard = d.load != AccessOp::Preserve;
    } else if (d.load == AccessOp::Readonly) {
      r->next    = ResourceLayout::DepthReadOnly;
      r->discard = false;
    } else {
      r->next    = ResourceLayout::DepthAttach;
      r->discard = d.load != AccessOp::Preserve;
    }
  }
}

void ResourceState::endRendering(CommandBuffer&) {
  for (size_t i = 0; i < fboCount; ++i) {
    ImgState* r = fbo.sw[i] != nullptr ? &findImg(nullptr, fbo.sw[i], fbo.imgId[i], false)
                                       : &findImg(fbo.att[i], nullptr, 0, false);
    r->next     = ResourceLayout::Default;
    // Colour contents may be dropped when the pass does not store them; depth contents are kept
    // whatever the store operation.
    r->discard  = isDepth(fbo.frm[i]) ? false : fbo.desc[i].store != AccessOp::Preserve;
  }
  fboCount = 0;
}

void ResourceState::flush(CommandBuffer& cmd) {
  for (auto& r : imgState) {
    const NonUniqResId id = r.sw != nullptr ? r.sw->syncId() : r.img->syncId();
    // Entering an attachment layout records a draw-stage write. Leaving it counts as a draw-stage
    // read, which meets that write and so makes the transition wait for the rendering.
    if (isAttachLayout(r.next))
      onUavUsage(Usage{I_None, id, false}, S_Draw, false);
    else if (isAttachLayout(r.last))
      onUavUsage(Usage{id, I_None, false}, S_Draw, false);
  }

  AbstractGraphicsApi::SyncDesc sync;
  if (uavDstBarrier != SyncStage::None) {
    sync          = {uavSrcBarrier, uavDstBarrier};
    uavSrcBarrier = SyncStage::None;
    uavDstBarrier = SyncStage::None;
  }

  AbstractGraphicsApi::BarrierDesc barriers[MaxBarriers];
  size_t cnt = 0;
  for (auto& r : imgState) {
    if (r.next == r.last) continue;
    auto& b     = barriers[cnt++];
    b.texture   = r.img;
    b.swapchain = r.sw;
    b.swId      = r.sw != nullptr ? r.id : 0xFFFFFFFF;
    b.mip       = r.sw != nullptr ? AllMips : r.id;
    b.prev      = r.last;
    b.next      = r.next;
    b.discard   = r.discard;
    r.last      = r.next;
    // A full array is sent and refilled. `sync` is not cleared, so transitions in later batches
    // carry the same stages.
    if (cnt == MaxBarriers) {
      emitBarriers(cmd, sync, barriers, cnt);
      cnt = 0;
    }
  }
  // Entries back in Default can go, because `findImg` starts a new entry from that layout.
  imgState.erase(std::remove_if(imgState.begin(), imgState.end(),
                                [](const ImgState& r) { return r.last == ResourceLayout::Default; }),
                 imgState.end());
  emitBarriers(cmd, sync, barriers, cnt);
}

void ResourceState::emitBarriers(CommandBuffer& cmd, const AbstractGraphicsApi::SyncDesc& d,
                                 AbstractGraphicsApi::BarrierDesc* b, size_t cnt) {
  if (cnt == 0 && d.next == SyncStage::None) return;
  std::sort(b, b + cnt,
            [](const AbstractGraphicsApi::BarrierDesc& l, const AbstractGraphicsApi::BarrierDesc& r) {
              return std::tie(l.texture, l.mip, l.swapchain, l.swId) <
                     std::tie(r.texture, r.mip, r.swapchain, r.swId);
            });
  cmd.barrier(d, b, cnt);
}

void ResourceState::finalize(CommandBuffer& cmd) {
  // The next recording starts with no pending writes, so the writes of this one have to be joined
  // with each stage here.
  for (uint8_t i = S_First; i < S_Count; ++i) joinWriters(PipelineStage(i));
  if (imgState.empty() && uavSrcBarrier == SyncStage::None) {
    resetToInitial();
    return;
  }
  for (auto& r : imgState) r.next = ResourceLayout::Default;
  flush(cmd);
  resetToInitial();
}

}  // namespace Vantor::Detail
