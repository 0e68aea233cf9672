/*
 * Records GPU commands into a command buffer and tracks enough state to refuse calls that do not
 * fit the current phase. Construction begins the recording; destruction or move assignment ends it
 * through implEnd. A framebuffer opens a rendering pass, which draws and mesh dispatches require
 * and compute work refuses, and an empty framebuffer list closes it. The shared `state` holds the
 * stage, the current pipelines and the timer; the remembered pipelines let repeated binds be
 * skipped and supply the work-group size for dispatches counted in threads.
 */
#include "encoder.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/exceptions/exception.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace Vantor {

namespace {
[[noreturn]] void fail(GraphicsErrc e) {
  throw std::system_error(e);
}

// Nothing usable to take the work-group size from, or an empty pipeline where another is current.
// An empty pipeline comes from an empty shader, hence the code.
[[noreturn]] void noPipeline() {
  fail(GraphicsErrc::InvalidShaderModule);
}

// Shifting a 32-bit value by 32 or more is undefined, so such levels return 1 directly. The lower
// bound of 1 keeps narrow sides alive: 256 at mip 3 gives 32, while 5 at mip 4 shifts to 0 and
// becomes 1.
uint32_t mipSize(int size, uint32_t mip) {
  const uint32_t s = size > 0 ? uint32_t(size) : 0u;
  return mip >= 32 ? 1u : std::max(1u, s >> mip);
}

// Counts the base level plus each halving of the longer side. 300x200 runs 300, 150, 75, 37, 18,
// 9, 4, 2, 1, which is 9 levels; a zero size still counts as 1.
uint32_t fullMipCount(uint32_t w, uint32_t h) {
  uint32_t m = std::max(w, h), n = 1;
  while (m > 1) {
    m >>= 1;
    ++n;
  }
  return n;
}

// Rounds up so that leftover threads get a group: 100 threads in groups of 64 give 163 / 64 = 2.
// Zero threads give zero groups. groupSize must be positive, which callers ensure with hasZero.
size_t groups(size_t threads, int groupSize) {
  return (threads + size_t(groupSize) - 1) / size_t(groupSize);
}

// Negative sizes count as zero too, since the cast to size_t in groups() would turn them into huge
// divisors.
bool hasZero(const IVec3& v) {
  return v.x <= 0 || v.y <= 0 || v.z <= 0;
}
}  // namespace

// Keeps a plain pointer into `cmd`, so the command buffer must outlive the encoder.
Encoder<CommandBuffer>::Encoder(CommandBuffer& cmd) : impl(cmd.impl.get()) {
  impl->begin();
}

// Clearing other.impl makes the moved-from encoder's implEnd return at once, so the recording is
// ended a single time.
Encoder<CommandBuffer>::Encoder(Encoder&& other) noexcept : impl(other.impl), state(other.state) {
  other.impl = nullptr;
}

Encoder<CommandBuffer>& Encoder<CommandBuffer>::operator=(Encoder&& other) {
  // Without this check, self-assignment would end the very recording it is meant to keep.
  if (this == &other) return *this;
  // The recording this encoder held would otherwise stay open for good.
  implEnd();
  impl        = std::exchange(other.impl, nullptr);
  state       = other.state;
  other.state = State();
  return *this;
}

Encoder<CommandBuffer>::~Encoder() {
  implEnd();
}

void Encoder<CommandBuffer>::implEnd() {
  if (impl == nullptr) return;
  // Taking the pointer out first turns a repeated call into a no-op. The pass is closed before the
  // timer finishes, and both must precede end() because they still record into the command buffer.
  auto* cmd = std::exchange(impl, nullptr);
  if (state.stage == Stage::Rendering) cmd->endRendering();
  if (state.timer != nullptr) state.timer->finish(*cmd);
  state = State();
  cmd->end();
}

// One shared empty buffer, so that a reference can be returned where there is no real buffer.
const Detail::VideoBuffer& Encoder<CommandBuffer>::noBuffer() {
  static const Detail::VideoBuffer none;
  return none;
}

void Encoder<CommandBuffer>::requireRendering() const {
  if (state.stage != Stage::Rendering) fail(GraphicsErrc::DrawCallWithoutFbo);
}

// Tests for an open pass and not for Stage::Compute, so compute work is accepted before a compute
// pipeline has set that stage.
void Encoder<CommandBuffer>::refuseRendering() const {
  if (state.stage == Stage::Rendering) fail(GraphicsErrc::ComputeCallInRenderPass);
}

void Encoder<CommandBuffer>::setFramebuffer(std::initializer_list<AttachmentDesc> rt) {
  if (rt.size() == 0) {
    // With no pass open, an empty list does nothing. Otherwise both pipelines are forgotten, so
    // the next setPipeline binds again even if it is given the same one.
    if (state.stage == Stage::Rendering) {
      impl->endRendering();
      state.stage       = Stage::None;
      state.curPipeline = nullptr;
      state.curCompute  = nullptr;
    }
    return;
  }
  implSetFramebuffer(rt.begin(), rt.size(), nullptr);
}

void Encoder<CommandBuffer>::setFramebuffer(std::initializer_list<AttachmentDesc> rt, AttachmentDesc zd) {
  // `zd` is a by-value parameter, so its address holds for this call. `rt` may be empty here,
  // which gives a depth-only pass.
  implSetFramebuffer(rt.begin(), rt.size(), &zd);
}

void Encoder<CommandBuffer>::implSetFramebuffer(const AttachmentDesc* rt, size_t rtSize,
                                                const AttachmentDesc* zd) {
  if (state.stage == Stage::Rendering) {
    impl->endRendering();
    // Reset before the checks below, which may throw; implEnd would otherwise end the same pass a
    // second time.
    state.stage       = Stage::None;
    state.curPipeline = nullptr;
  }

  // The depth target uses a slot too, so four colour targets plus depth count as five. The limit
  // must be checked before `desc` is filled by index.
  const size_t count = rtSize + (zd != nullptr ? 1 : 0);
  if (count > MaxFramebufferAttachments) throw IncompleteFboException();
  // A description without its target, or an empty target, would give the backend nothing to draw into.
  for (size_t i = 0; i < rtSize; ++i)
    if (rt[i].attachment == nullptr || rt[i].attachment->isEmpty()) throw IncompleteFboException();
  if (zd != nullptr && (zd->zbuffer == nullptr || zd->zbuffer->isEmpty())) throw IncompleteFboException();

  // The first colour target sets the size the others must match, or the depth target when there is
  // no colour. `zd` is not null when rtSize is 0, because setFramebuffer handles an empty list
  // without depth itself.
  const int w = rtSize > 0 ? rt[0].attachment->w() : zd->zbuffer->w();
  const int h = rtSize > 0 ? rt[0].attachment->h() : zd->zbuffer->h();

  Detail::FrameBufferDesc desc;
  for (size_t i = 0; i < rtSize; ++i) {
    const Attachment& a = *rt[i].attachment;
    if (a.w() != w || a.h() != h) throw IncompleteFboException();
    desc.desc[i] = rt[i];
    // A swapchain image is identified by its swapchain and image id instead of a texture, and its
    // format is passed as Undefined.
    if (a.sImpl.swapchain != nullptr) {
      desc.sw[i]    = a.sImpl.swapchain;
      desc.imgId[i] = a.sImpl.id;
      desc.frm[i]   = TextureFormat::Undefined;
    } else {
      desc.att[i] = a.tImpl.impl.get();
      desc.frm[i] = a.tImpl.format();
    }
  }
  if (zd != nullptr) {
    const ZBuffer& z = *zd->zbuffer;
    if (z.w() != w || z.h() != h) throw IncompleteFboException();
    // Depth goes right after the colour targets: with two of them it takes slot 2.
    desc.desc[rtSize] = *zd;
    desc.att[rtSize]  = z.tImpl.impl.get();
    desc.frm[rtSize]  = z.tImpl.format();
  }

  impl->beginRendering(desc, count, uint32_t(w), uint32_t(h));
  // Set after beginRendering returns, so an exception from it does not leave a pass marked as
  // open. Clearing curPipeline means each new pass needs its own setPipeline.
  state.stage       = Stage::Rendering;
  state.curPipeline = nullptr;
}

void Encoder<CommandBuffer>::setPipeline(const RenderPipeline& p) {
  requireRendering();
  auto* next = p.impl.get();
  // Skips a redundant bind. An empty pipeline also matches here when none is current, so it
  // returns without an error in that case.
  if (next == state.curPipeline) return;
  if (next == nullptr) noPipeline();
  impl->setPipeline(*next);
  state.curPipeline = next;
}

void Encoder<CommandBuffer>::setPipeline(const ComputePipeline& p) {
  refuseRendering();
  auto* next = p.impl.get();
  if (next == state.curCompute) return;
  if (next == nullptr) noPipeline();
  impl->setComputePipeline(*next);
  // Forgetting the render pipeline makes a later setPipeline bind it anew after compute work.
  state.curPipeline = nullptr;
  state.stage       = Stage::Compute;
  state.curCompute  = next;
}

void Encoder<CommandBuffer>::implBindTexture(size_t id, const Texture2d& tex, uint32_t mip,
                                             const ComponentMapping& m, const Sampler& smp) {
  if (!tex.impl || tex.isEmpty()) fail(GraphicsErrc::InvalidTexture);
  impl->setBinding(id, tex.impl.get(), mip, m, smp);
}

void Encoder<CommandBuffer>::setBinding(size_t id, const Texture2d& tex, const Sampler& smp) {
  implBindTexture(id, tex, AbstractGraphicsApi::AllMips, ComponentMapping(), smp);
}

void Encoder<CommandBuffer>::setBinding(size_t id, const Texture2d& tex, const ComponentMapping& m,
                                        const Sampler& smp) {
  implBindTexture(id, tex, AbstractGraphicsApi::AllMips, m, smp);
}

void Encoder<CommandBuffer>::setBinding(size_t id, const Detail::ResourcePtr<Texture2d>& tex,
                                        const ComponentMapping& m, const Sampler& smp) {
  // There is no Texture2d here to ask isEmpty(), so a null handle is the sole case that can be
  // refused.
  if (tex.get() == nullptr) fail(GraphicsErrc::InvalidTexture);
  impl->setBinding(id, tex.get(), AbstractGraphicsApi::AllMips, m, smp);
}

void Encoder<CommandBuffer>::setBinding(size_t id, const Attachment& tex, const Sampler& smp) {
  // A swapchain image has no texture to sample.
  if (tex.sImpl.swapchain != nullptr) fail(GraphicsErrc::InvalidTexture);
  implBindTexture(id, tex.tImpl, AbstractGraphicsApi::AllMips, ComponentMapping(), smp);
}

void Encoder<CommandBuffer>::setBinding(size_t id, const ZBuffer& tex, const Sampler& smp) {
  implBindTexture(id, tex.tImpl, AbstractGraphicsApi::AllMips, ComponentMapping(), smp);
}

// The caller chooses the mip level here, while the other texture overloads bind AllMips.
void Encoder<CommandBuffer>::setBinding(size_t id, const StorageImage& tex, const Sampler& smp,
                                        uint32_t mipLevel) {
  implBindTexture(id, tex.tImpl, mipLevel, ComponentMapping(), smp);
}

void Encoder<CommandBuffer>::setBinding(size_t id, const StorageBuffer& buf, size_t offset) {
  // An empty storage buffer may be bound at offset 0, but an offset into nothing is refused.
  if (buf.impl.isEmpty() && offset != 0) fail(GraphicsErrc::InvalidUniformBuffer);
  impl->setBinding(id, buf.impl.backend(), offset);
}

void Encoder<CommandBuffer>::implBindBuffer(size_t id, const Detail::VideoBuffer& buf) {
  // Stricter than the storage buffer overload: an empty buffer is refused outright.
  if (buf.isEmpty()) fail(GraphicsErrc::InvalidUniformBuffer);
  impl->setBinding(id, buf.backend(), 0);
}

void Encoder<CommandBuffer>::setBinding(size_t id, const DescriptorArray& arr) {
  if (arr.isEmpty()) fail(GraphicsErrc::InvalidUniformBuffer);
  impl->setBinding(id, arr.impl.get());
}

void Encoder<CommandBuffer>::setBinding(size_t id, const AccelerationStructure& tlas) {
  if (tlas.isEmpty()) fail(GraphicsErrc::InvalidAccelerationStructure);
  impl->setBinding(id, tlas.impl.get());
}

void Encoder<CommandBuffer>::setBinding(size_t id, const Sampler& smp) {
  impl->setBinding(id, smp);
}

void Encoder<CommandBuffer>::setPushData(const void* data, size_t size) {
  impl->setPushData(data, size);
}

void Encoder<CommandBuffer>::setViewport(const Rect& r) {
  impl->setViewport(r);
}

void Encoder<CommandBuffer>::setScissor(const Rect& r) {
  impl->setScissor(r);
}

void Encoder<CommandBuffer>::setTimer(GpuTimer& timer) {
  refuseRendering();
  if (timer.isEmpty()) return;
  // Switching timers finishes the old one first; passing the same one again just restarts it. An
  // empty timer has already returned above and leaves the current one running. The pointer is kept
  // until implEnd, so the timer must live that long or be replaced.
  if (state.timer != nullptr && state.timer != &timer) state.timer->finish(*impl);
  state.timer = &timer;
  timer.start(*impl);
}

void Encoder<CommandBuffer>::setDebugMarker(std::string_view tag) {
  if (state.timer != nullptr) state.timer->mark(*impl, tag);
  impl->setDebugMarker(tag);
}

void Encoder<CommandBuffer>::implDraw(const Detail::VideoBuffer& vbo, size_t stride, size_t offset,
                                      size_t size, size_t firstInstance, size_t instanceCount) {
  requireRendering();
  // Tested after requireRendering, so a draw outside a pass is reported even when it would draw
  // nothing.
  if (size == 0) return;
  impl->draw(vbo.backend(), stride, offset, size, firstInstance, instanceCount);
}

void Encoder<CommandBuffer>::implDraw(const Detail::VideoBuffer& vbo, size_t stride,
                                      const Detail::VideoBuffer& ibo, Detail::IndexClass icls, size_t offset,
                                      size_t size, size_t firstInstance, size_t instanceCount) {
  requireRendering();
  if (size == 0 || ibo.isEmpty()) return;
  impl->drawIndexed(vbo.backend(), stride, 0, *ibo.backend(), icls, offset, size, firstInstance,
                    instanceCount);
}

AbstractGraphicsApi::Buffer& Encoder<CommandBuffer>::indirectBuffer(const StorageBuffer& indirect,
                                                                    size_t offset) const {
  // Indirect arguments are 32-bit values, so the byte offset must be a multiple of 4: 8 passes, 6
  // is refused. The emptiness test also protects the dereference below.
  if (offset % 4 != 0 || indirect.impl.isEmpty()) fail(GraphicsErrc::InvalidStorageBuffer);
  return *indirect.impl.backend();
}

void Encoder<CommandBuffer>::drawIndirect(const StorageBuffer& indirect, size_t offset) {
  requireRendering();
  impl->drawIndirect(indirectBuffer(indirect, offset), offset);
}

void Encoder<CommandBuffer>::dispatchMesh(size_t x, size_t y, size_t z) {
  requireRendering();
  impl->dispatchMesh(x, y, z);
}

void Encoder<CommandBuffer>::dispatchMeshThreads(size_t x, size_t y, size_t z) {
  requireRendering();
  // Starting a pass clears curPipeline, so the mesh pipeline must be set within the current pass.
  if (state.curPipeline == nullptr) noPipeline();
  const IVec3 g = state.curPipeline->workGroupSize();
  if (hasZero(g)) noPipeline();
  impl->dispatchMesh(groups(x, g.x), groups(y, g.y), groups(z, g.z));
}

void Encoder<CommandBuffer>::dispatchMeshIndirect(const StorageBuffer& indirect, size_t offset) {
  requireRendering();
  impl->dispatchMeshIndirect(indirectBuffer(indirect, offset), offset);
}

void Encoder<CommandBuffer>::dispatch(size_t x, size_t y, size_t z) {
  refuseRendering();
  impl->dispatch(x, y, z);
}

void Encoder<CommandBuffer>::dispatchThreads(size_t x, size_t y, size_t z) {
  refuseRendering();
  // Closing a pass clears curCompute, so a compute pipeline bound before it has to be set again.
  if (state.curCompute == nullptr) noPipeline();
  const IVec3 g = state.curCompute->workGroupSize();
  if (hasZero(g)) noPipeline();
  // For 1920x1080x1 threads and a work group of 8x8x1, this dispatches 240x135x1 groups.
  impl->dispatch(groups(x, g.x), groups(y, g.y), groups(z, g.z));
}

void Encoder<CommandBuffer>::dispatchIndirect(const StorageBuffer& indirect, size_t offset) {
  refuseRendering();
  impl->dispatchIndirect(indirectBuffer(indirect, offset), offset);
}

void Encoder<CommandBuffer>::implCopy(const Texture2d& src, uint32_t mip, StorageBuffer& dst, size_t offset) {
  if (offset % 4 != 0 || dst.impl.isEmpty()) fail(GraphicsErrc::InvalidStorageBuffer);
  if (!src.impl || src.isEmpty()) fail(GraphicsErrc::InvalidTexture);
  // The extent is that of the chosen level, not of the base: a 512x128 texture at mip 2 copies
  // 128x32 texels.
  impl->copy(*dst.impl.backend(), offset, *src.impl, mipSize(src.w(), mip), mipSize(src.h(), mip), mip);
}

void Encoder<CommandBuffer>::copy(const Attachment& src, uint32_t mip, StorageBuffer& dst, size_t offset) {
  // Repeats implCopy's alignment test so that a bad offset is reported ahead of the swapchain
  // error.
  if (offset % 4 != 0) fail(GraphicsErrc::InvalidStorageBuffer);
  if (src.sImpl.swapchain != nullptr)
    throw BadTextureCastException("Cannot cast swapchain image to Texture2d");
  implCopy(src.tImpl, mip, dst, offset);
}

void Encoder<CommandBuffer>::copy(const Texture2d& src, uint32_t mip, StorageBuffer& dst, size_t offset) {
  implCopy(src, mip, dst, offset);
}

void Encoder<CommandBuffer>::generateMipmaps(Attachment& tex) {
  if (tex.sImpl.swapchain != nullptr)
    throw BadTextureCastException("Cannot cast swapchain image to Texture2d");
  const Texture2d& t = tex.tImpl;
  if (!t.impl || t.isEmpty()) fail(GraphicsErrc::InvalidTexture);
  const uint32_t w = uint32_t(t.w()), h = uint32_t(t.h());
  // A target made without mips has fewer levels than its size allows; never blit past its own.
  const uint32_t levels = std::min(fullMipCount(w, h), t.impl->mipCount());
  impl->generateMipmap(*t.impl, w, h, levels);
}

}  // namespace Vantor
