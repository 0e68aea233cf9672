/*
 * Turns typed engine calls into untyped ones on a single backend command buffer. The `draw`
 * templates strip vertex and index buffers down to `Detail::VideoBuffer`, add the stride and index
 * class taken from their element types, and meet in the two `implDraw` overloads. `State` carries
 * the current pipelines, the stage and the timer from one call to the next, so what a call may do
 * depends on the calls before it. The class is a full specialization, so only the small forwarding
 * members sit in the header.
 */
#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/graphics/accelerationstructure.h>
#include <Vantor/graphics/attachment.h>
#include <Vantor/graphics/commandbuffer.h>
#include <Vantor/graphics/computepipeline.h>
#include <Vantor/graphics/descriptorarray.h>
#include <Vantor/graphics/gputimer.h>
#include <Vantor/graphics/indexbuffer.h>
#include <Vantor/graphics/renderpipeline.h>
#include <Vantor/graphics/resourceptr.h>
#include <Vantor/graphics/storagebuffer.h>
#include <Vantor/graphics/storageimage.h>
#include <Vantor/graphics/texture2d.h>
#include <Vantor/graphics/uniformbuffer.h>
#include <Vantor/graphics/vertexbuffer.h>
#include <Vantor/graphics/videobuffer.h>
#include <Vantor/graphics/zbuffer.h>
#include <Vantor/math/rect.h>
#include <Vantor/math/size.h>
#include <Vantor/utility/export.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace Vantor {

template <class T>
class Encoder;

// Records one command buffer and enforces what every backend relies on: draws only inside a render
// pass, compute only outside one, aligned indirect offsets, no empty resources. A rejected call
// records nothing. The recording ends when the last owner of the encoder goes.
template <>
class VANTOR_API Encoder<CommandBuffer> {
 public:
  enum class Stage : uint8_t {
    None      = 0,
    Rendering = 1,
    Compute   = 2,
  };

  Encoder(Encoder&& other) noexcept;
  // Ends the pass and the recording this encoder held before it takes over the other's.
  Encoder& operator=(Encoder&& other);
  // A copy would leave two encoders holding the same raw command buffer pointer, each of which
  // would end the recording; ownership can only move.
  Encoder(const Encoder&)            = delete;
  Encoder& operator=(const Encoder&) = delete;
  virtual ~Encoder();

  void setFramebuffer(std::initializer_list<AttachmentDesc> rt);
  void setFramebuffer(std::initializer_list<AttachmentDesc> rt, AttachmentDesc zd);

  void setPipeline(const RenderPipeline& p);
  void setPipeline(const ComputePipeline& p);

  void setBinding(size_t id, const Texture2d& tex, const Sampler& smp);
  void setBinding(size_t id, const Texture2d& tex, const ComponentMapping& m, const Sampler& smp);
  // A `ResourcePtr` carries the backend texture alone, without the width, height and format a
  // `Texture2d` has, so only what the backend object knows is available to this binding.
  void setBinding(size_t id, const Detail::ResourcePtr<Texture2d>& tex, const ComponentMapping& m,
                  const Sampler& smp);
  void setBinding(size_t id, const Attachment& tex, const Sampler& smp);
  void setBinding(size_t id, const ZBuffer& tex, const Sampler& smp);
  // Unlike the sampled textures above, a storage image can be bound by a single mip level; a
  // caller that leaves `mipLevel` out passes `AllMips`.
  void setBinding(size_t id, const StorageImage& tex, const Sampler& smp,
                  uint32_t mipLevel = AbstractGraphicsApi::AllMips);
  void setBinding(size_t id, const StorageBuffer& buf, size_t offset = 0);
  void setBinding(size_t id, const DescriptorArray& arr);
  void setBinding(size_t id, const AccelerationStructure& tlas);
  void setBinding(size_t id, const Sampler& smp);
  // Only the untyped buffer goes on, so `implBindBuffer` exists once and outside the header,
  // whatever `T` is.
  template <class T>
  void setBinding(size_t id, const UniformBuffer<T>& ubo) {
    implBindBuffer(id, ubo.impl);
  }
  void implBindBuffer(size_t id, const Detail::VideoBuffer& buf);

  void setPushData(const void* data, size_t size);
  // Sends the object's own bytes, padding included, so `T` must be laid out in memory as the
  // shader's push data is. A struct of four floats sends 16 bytes; a type that holds a pointer
  // would send the address, not the data behind it.
  template <class T>
  void setPushData(const T& data) {
    setPushData(&data, sizeof(T));
  }
  void setViewport(int x, int y, int w, int h) { setViewport(Rect(x, y, w, h)); }
  void setViewport(const Rect& r);
  void setScissor(int x, int y, int w, int h) { setScissor(Rect(x, y, w, h)); }
  void setScissor(const Rect& r);
  // With a timer set, each marker also reads the GPU clock (see GpuTimer).
  void setDebugMarker(std::string_view tag);
  // Outside a render pass; an empty timer changes nothing. The timer must outlive the recording.
  void setTimer(GpuTimer& timer);

  // Draws. `implDraw` is public: callers with their own vertex pulling record through it directly.
  void implDraw(const Detail::VideoBuffer& vbo, size_t stride, size_t offset, size_t size,
                size_t firstInstance, size_t instanceCount);
  void implDraw(const Detail::VideoBuffer& vbo, size_t stride, const Detail::VideoBuffer& ibo,
                Detail::IndexClass icls, size_t offset, size_t size, size_t firstInstance,
                size_t instanceCount);

  // Draws without a vertex buffer: the stride is 0 and `noBuffer()` fills the reference parameter,
  // so the shader has to produce its vertices itself, for example from the vertex index. The
  // trailing 0 and 1 mean one instance, starting at instance 0.
  void draw(std::nullptr_t, size_t offset, size_t size) { implDraw(noBuffer(), 0, offset, size, 0, 1); }
  void draw(std::nullptr_t, size_t offset, size_t size, size_t firstInstance, size_t instanceCount) {
    implDraw(noBuffer(), 0, offset, size, firstInstance, instanceCount);
  }
  // `offset` and `size` are passed on unscaled; only the stride depends on the type. A 32-byte `V`
  // gives stride 32, so `V` must match the vertex layout byte for byte.
  template <class V>
  void draw(const VertexBuffer<V>& vbo, size_t offset, size_t size) {
    implDraw(bufferOf(vbo), sizeof(V), offset, size, 0, 1);
  }
  template <class V>
  void draw(const VertexBuffer<V>& vbo, size_t offset, size_t size, size_t firstInstance,
            size_t instanceCount) {
    implDraw(bufferOf(vbo), sizeof(V), offset, size, firstInstance, instanceCount);
  }
  template <class V, class I>
  void draw(const VertexBuffer<V>& vbo, const IndexBuffer<I>& ibo, size_t offset, size_t size) {
    implDraw(bufferOf(vbo), sizeof(V), bufferOf(ibo), indexClass<I>(), offset, size, 0, 1);
  }
  // The index class comes from `I` at compile time, so the caller can't pair a buffer with the
  // wrong index width.
  template <class V, class I>
  void draw(const VertexBuffer<V>& vbo, const IndexBuffer<I>& ibo, size_t offset, size_t size,
            size_t firstInstance, size_t instanceCount) {
    implDraw(bufferOf(vbo), sizeof(V), bufferOf(ibo), indexClass<I>(), offset, size, firstInstance,
             instanceCount);
  }
  // Default arguments let this one function serve plain and instanced draws, where the forms above
  // use a pair of overloads.
  template <class I>
  void draw(std::nullptr_t, const IndexBuffer<I>& ibo, size_t offset, size_t size, size_t firstInstance = 0,
            size_t instanceCount = 1) {
    implDraw(noBuffer(), 0, bufferOf(ibo), indexClass<I>(), offset, size, firstInstance, instanceCount);
  }
  void drawIndirect(const StorageBuffer& indirect, size_t offset);

  void dispatchMesh(size_t x, size_t y, size_t z);
  void dispatchMeshThreads(size_t x, size_t y, size_t z);
  // A `Size` stands for a flat grid: 1920 by 1080 becomes (1920, 1080, 1). The sides must not be
  // negative, since the cast to `size_t` would wrap them to huge counts.
  void dispatchMeshThreads(Size sz) { dispatchMeshThreads(size_t(sz.w), size_t(sz.h), 1); }
  void dispatchMeshIndirect(const StorageBuffer& indirect, size_t offset);

  void dispatch(size_t x, size_t y, size_t z);
  void dispatch(Size sz) { dispatch(size_t(sz.w), size_t(sz.h), 1); }
  void dispatchThreads(size_t x, size_t y, size_t z);
  void dispatchThreads(Size sz) { dispatchThreads(size_t(sz.w), size_t(sz.h), 1); }
  void dispatchIndirect(const StorageBuffer& indirect, size_t offset);

  void copy(const Attachment& src, uint32_t mip, StorageBuffer& dst, size_t offset);
  void copy(const Texture2d& src, uint32_t mip, StorageBuffer& dst, size_t offset);
  void generateMipmaps(Attachment& tex);

 private:
  // Private, so a new recording can only come from `CommandBuffer`, which is a friend; other code
  // gets an encoder by moving one.
  explicit Encoder(CommandBuffer& cmd);

  // The pointers own nothing: keeping the pipelines and the timer alive is up to their owners.
  // Graphics and compute pipelines are separate backend types, hence two pointers. The defaults
  // describe a recording with no pipeline, no pass and no timer.
  struct State {
    const AbstractGraphicsApi::Pipeline* curPipeline    = nullptr;
    const AbstractGraphicsApi::CompPipeline* curCompute = nullptr;
    Stage stage                                         = Stage::None;
    GpuTimer* timer                                     = nullptr;
  };

  void implSetFramebuffer(const AttachmentDesc* rt, size_t rtSize, const AttachmentDesc* zd);
  void implEnd();
  void requireRendering() const;
  void refuseRendering() const;
  AbstractGraphicsApi::Buffer& indirectBuffer(const StorageBuffer& indirect, size_t offset) const;
  void implBindTexture(size_t id, const Texture2d& tex, uint32_t mip, const ComponentMapping& m,
                       const Sampler& smp);
  void implCopy(const Texture2d& src, uint32_t mip, StorageBuffer& dst, size_t offset);

  static const Detail::VideoBuffer& noBuffer();
  // Friendship is not inherited, so a derived buffer such as `IndexBuffer` is first taken as its
  // `StorageBuffer` base, whose friend declaration opens the protected `impl` to the encoder.
  static const Detail::VideoBuffer& bufferOf(const StorageBuffer& b) { return b.impl; }
  template <class I>
  static constexpr Detail::IndexClass indexClass() {
    // Two cases are enough: the assertion in `IndexBuffer` admits only `uint16_t` and `uint32_t`,
    // so a size other than 2 is 4.
    return sizeof(I) == 2 ? Detail::IndexClass::i16 : Detail::IndexClass::i32;
  }

  AbstractGraphicsApi::CommandBuffer* impl = nullptr;
  State state;

  friend class CommandBuffer;
};

}  // namespace Vantor
