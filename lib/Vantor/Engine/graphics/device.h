/*
 * Declares the object through which a program makes GPU resources, records and submits command
 * buffers, and reads results back. The short overloads for buffers and acceleration structures
 * forward inline to a fuller form taking a heap or a pointer and count. Buffer helpers choose the
 * usage flags there and pass the bytes on to createVideoBuffer or implSsbo. The device borrows the
 * AbstractGraphicsApi by reference, so that object has to outlive it, and the order of the private
 * members decides how things are set up and torn down.
 */
#pragma once

#include <Vantor/exceptions/errors.h>
#include <Vantor/formats/pixmap.h>
#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/graphics/accelerationstructure.h>
#include <Vantor/graphics/attachment.h>
#include <Vantor/graphics/builtin.h>
#include <Vantor/graphics/commandbuffer.h>
#include <Vantor/graphics/computepipeline.h>
#include <Vantor/graphics/descriptorarray.h>
#include <Vantor/graphics/encoder.h>
#include <Vantor/graphics/fence.h>
#include <Vantor/graphics/gputimer.h>
#include <Vantor/graphics/indexbuffer.h>
#include <Vantor/graphics/renderpipeline.h>
#include <Vantor/graphics/rtgeometry.h>
#include <Vantor/graphics/shader.h>
#include <Vantor/graphics/storagebuffer.h>
#include <Vantor/graphics/storageimage.h>
#include <Vantor/graphics/swapchain.h>
#include <Vantor/graphics/texture2d.h>
#include <Vantor/graphics/uniformbuffer.h>
#include <Vantor/graphics/uninitialized.h>
#include <Vantor/graphics/vertexbuffer.h>
#include <Vantor/graphics/videobuffer.h>
#include <Vantor/graphics/zbuffer.h>
#include <Vantor/utility/export.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace Vantor {

// Both types appear here just as reference parameters, so a forward declaration is enough.
class RenderState;
class RFile;

// The public GPU device: every resource, pipeline and command buffer is made here, and every
// request is checked against the device's capabilities before the backend sees it.
class VANTOR_API Device {
 public:
  using Props = AbstractGraphicsApi::Props;

  explicit Device(AbstractGraphicsApi& api);
  Device(AbstractGraphicsApi& api, std::string_view name);
  Device(AbstractGraphicsApi& api, DeviceType type);
  // Deleting the copy operations also suppresses the implicit moves, so a Device stays at one
  // address for its whole life.
  Device(const Device&)            = delete;
  Device& operator=(const Device&) = delete;
  virtual ~Device();

  void waitIdle();
  // Returns a reference into this object, which must not be kept after the Device is gone.
  const Props& properties() const { return devProps; }
  const Builtin& builtin() const { return builtins; }

  Swapchain swapchain(SystemApi::Window* w) const;
  void present(Swapchain& sw);
  Fence submit(const CommandBuffer& cmd);
  CommandBuffer commandBuffer();
  // Room for `marks` markers per recording; empty where the device has no GPU clock.
  GpuTimer gpuTimer(uint32_t marks);
  // The caller provides `out` with room for at least `size` bytes.
  void readBytes(const StorageBuffer& ssbo, void* out, size_t size);

  Shader shader(const void* source, size_t length);
  Shader shader(RFile& file);
  Shader shader(const char* path);
  Shader shader(const char16_t* path);

  // The overloads differ in argument count and in the leading Topology. The mesh form takes no
  // topology because a mesh shader declares its own output primitives.
  RenderPipeline pipeline(Topology tp, const RenderState& st, const Shader& vs, const Shader& fs);
  RenderPipeline pipeline(Topology tp, const RenderState& st, const Shader& vs, const Shader& gs,
                          const Shader& fs);
  RenderPipeline pipeline(Topology tp, const RenderState& st, const Shader& vs, const Shader& tc,
                          const Shader& te, const Shader& fs);
  // A mesh pipeline; an empty task shader means no task stage.
  RenderPipeline pipeline(const RenderState& st, const Shader& ts, const Shader& ms, const Shader& fs);
  ComputePipeline pipeline(const Shader& cs);

  Attachment attachment(TextureFormat frm, uint32_t w, uint32_t h, bool mips = false);
  Attachment attachment(TextureFormat frm, const Size& sz, bool mips = false);
  ZBuffer zbuffer(TextureFormat frm, uint32_t w, uint32_t h);
  ZBuffer zbuffer(TextureFormat frm, const Size& sz);
  StorageImage image2d(TextureFormat frm, uint32_t w, uint32_t h, bool mips = false);
  StorageImage image2d(TextureFormat frm, const Size& sz, bool mips = false);
  StorageImage image3d(TextureFormat frm, uint32_t w, uint32_t h, uint32_t d, bool mips = false);
  Texture2d texture(const Pixmap& pm, bool mips);

  // `tex` points to `size` texture pointers, not to an array of textures, so the entries may refer
  // to objects stored anywhere.
  DescriptorArray descriptors(const Texture2d* const* tex, size_t size);
  DescriptorArray descriptors(const Texture2d* const* tex, size_t size, const Sampler& smp);
  DescriptorArray descriptors(const StorageBuffer* const* buf, size_t size);
  DescriptorArray descriptors(const std::vector<const Texture2d*>& tex);
  DescriptorArray descriptors(const std::vector<const Texture2d*>& tex, const Sampler& smp);
  DescriptorArray descriptors(const std::vector<const StorageBuffer*>& buf);

  AccelerationStructure blas(const RtGeometry* geom, size_t count);
  AccelerationStructure blas(const std::vector<RtGeometry>& geom) { return blas(geom.data(), geom.size()); }
  // The list's backing array dies with the calling expression, so the pointer it passes on is
  // valid just for the duration of this call.
  AccelerationStructure blas(std::initializer_list<RtGeometry> geom) {
    return blas(geom.begin(), geom.size());
  }
  AccelerationStructure tlas(const RtInstance* inst, size_t count);
  AccelerationStructure tlas(const std::vector<RtInstance>& inst) { return tlas(inst.data(), inst.size()); }
  AccelerationStructure tlas(std::initializer_list<RtInstance> inst) {
    return tlas(inst.begin(), inst.size());
  }

  Pixmap readPixels(const Texture2d& t, uint32_t mip = 0);
  Pixmap readPixels(const StorageImage& t, uint32_t mip = 0);
  Pixmap readPixels(const Attachment& a, uint32_t mip = 0);

  Detail::VideoBuffer createVideoBuffer(const void* data, size_t size, MemUsage usage, BufferHeap heap);

  StorageBuffer ssbo(BufferHeap heap, const void* data, size_t size) {
    // The Initialized flag sets this overload apart from the Uninitialized_t one, which passes a
    // null pointer and leaves the flag out. A change to the common flags belongs in ssboUsage so
    // that both stay in step.
    static const MemUsage usage = MemUsage::Initialized | ssboUsage();
    return implSsbo(heap, data, size, usage);
  }
  StorageBuffer ssbo(BufferHeap heap, Uninitialized_t, size_t size) {
    static const MemUsage usage = ssboUsage();
    return implSsbo(heap, nullptr, size, usage);
  }
  StorageBuffer ssbo(const void* data, size_t size) { return ssbo(BufferHeap::Device, data, size); }
  StorageBuffer ssbo(Uninitialized_t u, size_t size) { return ssbo(BufferHeap::Device, u, size); }

  template <class T>
  VertexBuffer<T> vbo(BufferHeap heap, const T* data, size_t count) {
    // The StorageBuffer flag lets shaders read the same memory as a storage buffer besides its use
    // as vertex input.
    static const MemUsage usage = MemUsage::Transfer | MemUsage::VertexBuffer | MemUsage::StorageBuffer;
    // A zero count returns an empty buffer without touching `data` or calling createVideoBuffer,
    // so the null data() an empty vector may give is acceptable here.
    if (count == 0) return VertexBuffer<T>();
    return VertexBuffer<T>(createVideoBuffer(data, byteCount(count, sizeof(T)), usage, heap), count);
  }
  template <class T>
  VertexBuffer<T> vbo(const T* data, size_t count) {
    return vbo(BufferHeap::Device, data, count);
  }
  template <class T>
  VertexBuffer<T> vbo(const std::vector<T>& data) {
    return vbo(BufferHeap::Device, data.data(), data.size());
  }

  template <class T>
  IndexBuffer<T> ibo(BufferHeap heap, const T* data, size_t count) {
    static const MemUsage usage = MemUsage::Transfer | MemUsage::IndexBuffer | MemUsage::StorageBuffer;
    if (count == 0) return IndexBuffer<T>();
    // `count` is in elements while createVideoBuffer takes bytes, hence byteCount. The element
    // count is still kept in the returned buffer.
    return IndexBuffer<T>(createVideoBuffer(data, byteCount(count, sizeof(T)), usage, heap), count);
  }
  template <class T>
  IndexBuffer<T> ibo(const T* data, size_t count) {
    return ibo(BufferHeap::Device, data, count);
  }
  template <class T>
  IndexBuffer<T> ibo(const std::vector<T>& data) {
    return ibo(BufferHeap::Device, data.data(), data.size());
  }

  template <class T>
  UniformBuffer<T> ubo(const T& data) {
    static const MemUsage usage = MemUsage::Transfer | MemUsage::UniformBuffer | MemUsage::StorageBuffer;
    // Checked before any memory is requested. The limit itself is allowed: with a maxRange of
    // 65536, a T of 65536 bytes passes and one of 65540 throws.
    if (sizeof(T) > devProps.ubo.maxRange) throw std::system_error(GraphicsErrc::TooLargeBuffer);
    // The whole object is copied as raw bytes, padding included, so T must be laid out just as the
    // shader expects.
    return UniformBuffer<T>(createVideoBuffer(&data, sizeof(T), usage, BufferHeap::Upload));
  }

 private:
  // Holds the backend device in a member of its own. If a later member's constructor throws,
  // ~Device does not run, but the destructor of an already built Impl does.
  struct Impl {
    Impl(AbstractGraphicsApi& api, std::string_view name);
    ~Impl();
    Impl(const Impl&)            = delete;
    Impl& operator=(const Impl&) = delete;

    AbstractGraphicsApi& api;
    AbstractGraphicsApi::Device* dev = nullptr;
  };

  // The name of the first GPU of that type; empty for Unknown.
  static std::string nameOfType(AbstractGraphicsApi& api, DeviceType type);
  // Combines the roles a storage buffer may be given later, so one buffer can be filled by a
  // compute shader and then serve as vertex, index or indirect-argument input. Indirect draws and
  // dispatches in the encoder take a StorageBuffer, which is why Indirect is included.
  static MemUsage ssboUsage() {
    return MemUsage::Transfer | MemUsage::UniformBuffer | MemUsage::VertexBuffer | MemUsage::IndexBuffer |
           MemUsage::StorageBuffer | MemUsage::Indirect;
  }
  static size_t byteCount(size_t count, size_t elementSize);

  StorageBuffer implSsbo(BufferHeap heap, const void* data, size_t size, MemUsage usage);
  RenderPipeline implPipeline(const RenderState& st, const Shader** sh, Topology tp);
  Pixmap implReadPixels(const Texture2d& t, uint32_t mip, bool storageImg);
  // `largest` is 64 bits wide, so a size above the 32-bit range can be compared with `limit`
  // without being cut off first.
  void checkTextureSize(uint64_t largest, uint32_t limit) const;

  AbstractGraphicsApi& api;
  // Members are built in this order and destroyed in reverse. Keep impl ahead of builtins, so that
  // builtins is destroyed while impl still exists.
  Impl impl;
  AbstractGraphicsApi::Device* dev = nullptr;
  Props devProps;
  Builtin builtins;

  // Friends because they need the private backend handles, which have no public accessor.
  friend class CommandBuffer;
  friend class Swapchain;
};

}  // namespace Vantor
