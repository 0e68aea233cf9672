/*
 * Implements the device front end, which checks requests against the GPU's capabilities and passes
 * them to the backend api. Opening a device creates the backend handle first, then the built-in
 * pipelines, and last reads the capabilities that later calls consult. Resource calls check format
 * and size, then wrap the backend result in a typed handle. Lists of textures, buffers or
 * instances are translated into temporary arrays of backend pointers before the call. Refused
 * requests surface as exceptions, mostly a system_error carrying a GraphicsErrc.
 */
#include "device.h"

#include <Vantor/exceptions/exception.h>
#include <Vantor/graphics/renderstate.h>
#include <Vantor/io/rfile.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace Vantor {

namespace {
// Being noreturn lets callers end a path with it, as nameOfType does, without a dummy return
// value.
[[noreturn]] void fail(GraphicsErrc e) {
  throw std::system_error(e);
}

[[noreturn]] void fail(GraphicsErrc e, const std::string& what) {
  throw std::system_error(make_error_code(e), what);
}

[[noreturn]] void unsupported(TextureFormat frm) {
  fail(GraphicsErrc::UnsupportedTextureFormat, formatName(frm));
}

// The levels from the full size halving down to 1.
uint32_t mipCount(uint64_t largest) {
  // Starts at 1, so sizes 0 and 1 both give one level. A size of 1000 halves through 500, 250,
  // 125, 62, 31, 15, 7 and 3 to 1, which makes 10 levels.
  uint32_t n = 1;
  while (largest > 1) {
    largest >>= 1;
    ++n;
  }
  return n;
}

uint32_t mipSize(int size, uint32_t mip) {
  const uint32_t s = size > 0 ? uint32_t(size) : 0u;
  // Shifting a 32-bit value by 32 or more is undefined, hence the separate case. The lower bound
  // of 1 matters for small sizes: 5 at level 3 shifts to 0 and is reported as 1.
  return mip >= 32 ? 1u : std::max(1u, s >> mip);
}

bool isCompressed(TextureFormat frm) {
  return frm == TextureFormat::DXT1 || frm == TextureFormat::DXT3 || frm == TextureFormat::DXT5;
}

// A negative width or height is reported as the smaller of the two numbers.
void checkSigned(const Size& sz) {
  // Must run before the conversion to unsigned, where -1 would turn into 4294967295 and the error
  // would name that number.
  if (sz.w < 0 || sz.h < 0) fail(GraphicsErrc::TooLargeTexture, std::to_string(std::min(sz.w, sz.h)));
}

// Up to 32 entries live on the stack; longer lists take the heap.
template <class T>
class SmallArray {
 public:
  // Both storage kinds start value-initialised, so unset entries are null or zero. The pointer may
  // refer to the array inside this very object, so an instance must stay where it was built.
  explicit SmallArray(size_t n) : ptr(n <= 32 ? local : (heap = std::make_unique<T[]>(n)).get()) {}
  T& operator[](size_t i) { return ptr[i]; }
  T* data() { return ptr; }

 private:
  T local[32] = {};
  std::unique_ptr<T[]> heap;
  // Declared after heap on purpose: its initialiser assigns heap, which must already be
  // constructed by then.
  T* ptr;
};
}  // namespace

// Holding the backend device in a member of its own means it is still deleted if a later step of
// the Device constructor throws, such as building the pipelines.
Device::Impl::Impl(AbstractGraphicsApi& api, std::string_view name) : api(api), dev(api.createDevice(name)) {}

Device::Impl::~Impl() {
  delete dev;
}

Device::Device(AbstractGraphicsApi& api) : Device(api, std::string_view()) {}

Device::Device(AbstractGraphicsApi& api, std::string_view name)
    : api(api), impl(api, name), dev(impl.dev), devProps(), builtins(*this) {
  // The capabilities are read only after the built-in pipelines exist, so the shader and pipeline
  // calls that those use must not depend on devProps.
  api.getCaps(dev, devProps);
}

// The temporary string behind the view lives until the delegated constructor has finished, so the
// name stays valid throughout.
Device::Device(AbstractGraphicsApi& api, DeviceType type)
    : Device(api, std::string_view(nameOfType(api, type))) {}

Device::~Device() = default;

// Runs before the device has any members and therefore works from its arguments alone. Unknown
// gives an empty name, the same request the constructor without a name makes; otherwise the first
// GPU of that type supplies it.
std::string Device::nameOfType(AbstractGraphicsApi& api, DeviceType type) {
  if (type == DeviceType::Unknown) return std::string();
  for (const auto& p : api.devices())
    if (p.type == type) return std::string(p.name, strnlen(p.name, sizeof(p.name)));
  fail(GraphicsErrc::NoDevice);
}

void Device::waitIdle() {
  dev->waitIdle();
}

Swapchain Device::swapchain(SystemApi::Window* w) const {
  return Swapchain(api.createSwapchain(w, dev));
}

void Device::present(Swapchain& sw) {
  api.present(dev, sw.impl.get());
}

Fence Device::submit(const CommandBuffer& cmd) {
  return Fence(api.submit(dev, cmd.impl.get()));
}

CommandBuffer Device::commandBuffer() {
  return CommandBuffer(*this, api.createCommandBuffer(dev));
}

GpuTimer Device::gpuTimer(uint32_t marks) {
  // One more reading than marks: the end of the recording.
  if (marks == 0 || marks == UINT32_MAX) return GpuTimer();
  // Eight marks need nine readings. UINT32_MAX was turned away above because adding one would wrap
  // to 0.
  return GpuTimer(api.createTimestampPool(dev, marks + 1));
}

void Device::readBytes(const StorageBuffer& ssbo, void* out, size_t size) {
  // The backend copies `size` bytes from the start of the buffer: never more than it holds.
  if (size > ssbo.byteSize()) fail(GraphicsErrc::InvalidBufferUpdate);
  if (size == 0) return;
  api.readBytes(dev, ssbo.impl.backend(), out, size);
}

Shader Device::shader(const void* source, size_t length) {
  return Shader(this, api.createShader(dev, source, length));
}

Shader Device::shader(RFile& file) {
  const size_t size = file.size();
  // At least one byte is allocated, so an empty file still yields a valid pointer.
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size > 0 ? size : 1]);
  const size_t got = file.read(bytes.get(), size);
  // Passes on the number of bytes actually read, which may be less than the file size.
  return shader(bytes.get(), got);
}

Shader Device::shader(const char* path) {
  RFile file(path);
  return shader(file);
}

Shader Device::shader(const char16_t* path) {
  RFile file(path);
  return shader(file);
}

// The five slots have a fixed order: vs, tc, te, gs, fs. A missing stage keeps its slot as null
// instead of moving the later ones up, so in a pipeline of only vs and fs, slots 1 to 3 are null.
RenderPipeline Device::implPipeline(const RenderState& st, const Shader** sh, Topology tp) {
  const AbstractGraphicsApi::Shader* slots[5] = {};
  for (size_t i = 0; i < 5; ++i)
    if (sh[i] != nullptr) slots[i] = sh[i]->impl.get();
  return RenderPipeline(api.createPipeline(dev, st, tp, slots, 5));
}

RenderPipeline Device::pipeline(Topology tp, const RenderState& st, const Shader& vs, const Shader& fs) {
  const Shader* sh[5] = {&vs, nullptr, nullptr, nullptr, &fs};
  return implPipeline(st, sh, tp);
}

RenderPipeline Device::pipeline(Topology tp, const RenderState& st, const Shader& vs, const Shader& gs,
                                const Shader& fs) {
  const Shader* sh[5] = {&vs, nullptr, nullptr, &gs, &fs};
  return implPipeline(st, sh, tp);
}

RenderPipeline Device::pipeline(Topology tp, const RenderState& st, const Shader& vs, const Shader& tc,
                                const Shader& te, const Shader& fs) {
  const Shader* sh[5] = {&vs, &tc, &te, nullptr, &fs};
  return implPipeline(st, sh, tp);
}

// Uses its own three-slot layout, ts, ms, fs, and bypasses implPipeline. The caller gives no
// topology, so Triangles is passed to fill the parameter.
RenderPipeline Device::pipeline(const RenderState& st, const Shader& ts, const Shader& ms, const Shader& fs) {
  const AbstractGraphicsApi::Shader* slots[3] = {ts.impl.get(), ms.impl.get(), fs.impl.get()};
  return RenderPipeline(api.createPipeline(dev, st, Topology::Triangles, slots, 3));
}

ComputePipeline Device::pipeline(const Shader& cs) {
  // An empty shader gives an empty pipeline rather than an error, so callers can test the result
  // with isEmpty.
  if (cs.isEmpty()) return ComputePipeline();
  return ComputePipeline(api.createComputePipeline(dev, cs.impl.get()));
}

// The limit itself is allowed: with a limit of 4096, a side of 4096 passes and 4097 throws with
// that number in the message.
void Device::checkTextureSize(uint64_t largest, uint32_t limit) const {
  if (largest > limit) fail(GraphicsErrc::TooLargeTexture, std::to_string(largest));
}

Attachment Device::attachment(TextureFormat frm, uint32_t w, uint32_t h, bool mips) {
  if (!devProps.hasSamplerFormat(frm) && !devProps.hasAttachFormat(frm)) unsupported(frm);
  checkTextureSize(std::max(w, h), devProps.tex2d.maxSize);
  // The longer side sets the level count, so 1920 by 1080 with mips gets 11 levels.
  const uint32_t mipCnt = mips ? mipCount(std::max(w, h)) : 1;
  return Attachment(Texture2d(api.createTexture(dev, w, h, mipCnt, frm), int(w), int(h), 1, frm));
}

Attachment Device::attachment(TextureFormat frm, const Size& sz, bool mips) {
  checkSigned(sz);
  return attachment(frm, uint32_t(sz.w), uint32_t(sz.h), mips);
}

ZBuffer Device::zbuffer(TextureFormat frm, uint32_t w, uint32_t h) {
  if (!devProps.hasDepthFormat(frm)) unsupported(frm);
  checkTextureSize(std::max(w, h), devProps.tex2d.maxSize);
  // Depth targets get a single level. The last argument is true when the GPU cannot sample this
  // depth format.
  return ZBuffer(Texture2d(api.createTexture(dev, w, h, 1, frm), int(w), int(h), 1, frm),
                 !devProps.hasSamplerFormat(frm));
}

ZBuffer Device::zbuffer(TextureFormat frm, const Size& sz) {
  checkSigned(sz);
  return zbuffer(frm, uint32_t(sz.w), uint32_t(sz.h));
}

StorageImage Device::image2d(TextureFormat frm, uint32_t w, uint32_t h, bool mips) {
  if (!devProps.hasStorageFormat(frm)) unsupported(frm);
  checkTextureSize(std::max(w, h), devProps.tex2d.maxSize);
  const uint32_t mipCnt = mips ? mipCount(std::max(w, h)) : 1;
  return StorageImage(Texture2d(api.createStorage(dev, w, h, mipCnt, frm), int(w), int(h), 1, frm));
}

StorageImage Device::image2d(TextureFormat frm, const Size& sz, bool mips) {
  checkSigned(sz);
  return image2d(frm, uint32_t(sz.w), uint32_t(sz.h), mips);
}

StorageImage Device::image3d(TextureFormat frm, uint32_t w, uint32_t h, uint32_t d, bool mips) {
  if (!devProps.hasStorageFormat(frm)) unsupported(frm);
  // Depth counts like the other two sides, both for the limit and for the levels: 64 by 64 by 256
  // gives 9 levels.
  const uint32_t largest = std::max({w, h, d});
  checkTextureSize(largest, devProps.tex3d.maxSize);
  const uint32_t mipCnt = mips ? mipCount(largest) : 1;
  return StorageImage(Texture2d(api.createStorage(dev, w, h, d, mipCnt, frm), int(w), int(h), int(d), frm));
}

// Uploads the pixels in their own format where the GPU can sample it, and otherwise converts them
// to a wider one. Compressed images are settled first, then three-channel formats without sampler
// support; what remains goes up unchanged. The size is checked ahead of any conversion.
Texture2d Device::texture(const Pixmap& pm, bool mips) {
  const uint32_t w = pm.w(), h = pm.h();
  checkTextureSize(std::max(w, h), devProps.tex2d.maxSize);
  const uint32_t fullCnt  = mips ? mipCount(std::max(w, h)) : 1;
  const TextureFormat frm = pm.format();

  // The wider format an unsampleable three-channel image is widened to.
  auto widen = [&](TextureFormat to) {
    if (!devProps.hasSamplerFormat(to)) unsupported(to);
    const Pixmap conv(pm, to);
    return Texture2d(api.createTexture(dev, conv, to, fullCnt), int(w), int(h), 1, to);
  };

  if (isCompressed(frm)) {
    // The GPU generates missing levels only for an uncompressed image.
    if (!devProps.hasSamplerFormat(frm) || (mips && pm.mipCount() < 2)) return widen(TextureFormat::RGBA8);
    // Compressed data brings its own levels, so the count comes from the pixmap and the mips flag
    // does not reduce it.
    return Texture2d(api.createTexture(dev, pm, frm, pm.mipCount()), int(w), int(h), 1, frm);
  }
  if (!devProps.hasSamplerFormat(frm)) {
    switch (frm) {
      case TextureFormat::RGB8:
        return widen(TextureFormat::RGBA8);
      case TextureFormat::RGB16:
        return widen(TextureFormat::RGBA16);
      case TextureFormat::RGB32F:
        return widen(TextureFormat::RGBA32F);
      default:
        // Does not return, so control cannot fall out of the switch into the direct upload below.
        unsupported(frm);
    }
  }
  return Texture2d(api.createTexture(dev, pm, frm, fullCnt), int(w), int(h), 1, frm);
}

// Null entries are passed on as null, which keeps the index of every texture in the array equal to
// its index in the list. The capability check comes first, before any temporary storage is set up.
DescriptorArray Device::descriptors(const Texture2d* const* tex, size_t size) {
  if (!devProps.descriptors.nonUniformIndexing)
    fail(GraphicsErrc::UnsupportedExtension, "nonUniformIndexing");
  SmallArray<AbstractGraphicsApi::Texture*> arr(size);
  for (size_t i = 0; i < size; ++i) arr[i] = tex[i] != nullptr ? tex[i]->impl.get() : nullptr;
  return DescriptorArray(api.createDescriptors(dev, arr.data(), size, AbstractGraphicsApi::AllMips));
}

DescriptorArray Device::descriptors(const Texture2d* const* tex, size_t size, const Sampler& smp) {
  if (!devProps.descriptors.nonUniformIndexing)
    fail(GraphicsErrc::UnsupportedExtension, "nonUniformIndexing");
  SmallArray<AbstractGraphicsApi::Texture*> arr(size);
  for (size_t i = 0; i < size; ++i) arr[i] = tex[i] != nullptr ? tex[i]->impl.get() : nullptr;
  return DescriptorArray(api.createDescriptors(dev, arr.data(), size, AbstractGraphicsApi::AllMips, smp));
}

DescriptorArray Device::descriptors(const StorageBuffer* const* buf, size_t size) {
  if (!devProps.descriptors.nonUniformIndexing)
    fail(GraphicsErrc::UnsupportedExtension, "nonUniformIndexing");
  SmallArray<AbstractGraphicsApi::Buffer*> arr(size);
  // Null buffers keep their place as well, so shader indices still match the caller's list.
  for (size_t i = 0; i < size; ++i) arr[i] = buf[i] != nullptr ? buf[i]->impl.backend() : nullptr;
  return DescriptorArray(api.createDescriptors(dev, arr.data(), size));
}

DescriptorArray Device::descriptors(const std::vector<const Texture2d*>& tex) {
  return descriptors(tex.data(), tex.size());
}

DescriptorArray Device::descriptors(const std::vector<const Texture2d*>& tex, const Sampler& smp) {
  return descriptors(tex.data(), tex.size(), smp);
}

DescriptorArray Device::descriptors(const std::vector<const StorageBuffer*>& buf) {
  return descriptors(buf.data(), buf.size());
}

AccelerationStructure Device::blas(const RtGeometry* geom, size_t count) {
  if (!devProps.raytracing.rayQuery) fail(GraphicsErrc::UnsupportedExtension, "rayQuery");
  // An empty list gives an empty handle, but only after the ray query check, so unsupported GPUs
  // throw even for zero geometries.
  if (count == 0) return AccelerationStructure();
  SmallArray<AbstractGraphicsApi::RtGeometry> arr(count);
  for (size_t i = 0; i < count; ++i) {
    const RtGeometry& g = geom[i];
    // The vertex count divides by the stride; empty buffers have nothing to build from.
    if (g.vbo == nullptr || g.ibo == nullptr || g.vbo->isEmpty() || g.ibo->isEmpty() || g.vboStride == 0)
      fail(GraphicsErrc::InvalidStorageBuffer);
    auto& r   = arr[i];
    r.vbo     = g.vbo->impl.backend();
    r.ibo     = g.ibo->impl.backend();
    // Turns bytes into a vertex count, rounding down: 1210 bytes at a stride of 12 make 100
    // vertices.
    r.vboSz   = g.vbo->byteSize() / g.vboStride;
    r.stride  = g.vboStride;
    r.iboSz   = g.iboSize;
    r.ioffset = g.iboOffset;
    r.icls    = g.icls;
  }
  return AccelerationStructure(api.createBottomAccelerationStruct(dev, arr.data(), count));
}

// Instances without a built blas are skipped, and the rest are packed to the front. If the second
// of three is empty, n ends at 2 and the third instance sits at index 1. Both arrays are written
// at the same n, so an instance and its structure stay paired. With nothing kept, the backend is
// still called with a count of 0.
AccelerationStructure Device::tlas(const RtInstance* inst, size_t count) {
  if (!devProps.raytracing.rayQuery) fail(GraphicsErrc::UnsupportedExtension, "rayQuery");
  SmallArray<RtInstance> kept(count);
  SmallArray<AbstractGraphicsApi::AccelerationStructure*> as(count);
  size_t n = 0;
  for (size_t i = 0; i < count; ++i) {
    if (inst[i].blas == nullptr || inst[i].blas->isEmpty()) continue;
    kept[n] = inst[i];
    as[n]   = inst[i].blas->impl.get();
    ++n;
  }
  return AccelerationStructure(api.createTopAccelerationStruct(dev, kept.data(), as.data(), n));
}

Pixmap Device::implReadPixels(const Texture2d& t, uint32_t mip, bool storageImg) {
  if (!t.impl) fail(GraphicsErrc::InvalidTexture);
  Pixmap out;
  // The size handed over is that of the requested level: a 256 by 64 texture at level 7 is read as
  // 2 by 1.
  api.readPixels(dev, out, t.impl, t.format(), mipSize(t.w(), mip), mipSize(t.h(), mip), mip, storageImg);
  return out;
}

Pixmap Device::readPixels(const Texture2d& t, uint32_t mip) {
  return implReadPixels(t, mip, false);
}

Pixmap Device::readPixels(const StorageImage& t, uint32_t mip) {
  return implReadPixels(t.tImpl, mip, true);
}

Pixmap Device::readPixels(const Attachment& a, uint32_t mip) {
  // The pixels of a swapchain image belong to the swapchain, so there is no texture in tImpl to
  // read from.
  if (a.isSwapchainImage()) throw BadTextureCastException("Cannot cast swapchain image to Texture2d");
  return implReadPixels(a.tImpl, mip, false);
}

Detail::VideoBuffer Device::createVideoBuffer(const void* data, size_t size, MemUsage usage,
                                              BufferHeap heap) {
  return Detail::VideoBuffer(api.createBuffer(dev, data, size, usage, heap), size);
}

StorageBuffer Device::implSsbo(BufferHeap heap, const void* data, size_t size, MemUsage usage) {
  // Zero bytes give an empty buffer without reaching the backend; sizes above the GPU's storage
  // range are refused before allocation.
  if (size == 0) return StorageBuffer();
  if (size > devProps.ssbo.maxRange) fail(GraphicsErrc::TooLargeBuffer);
  return StorageBuffer(createVideoBuffer(data, size, usage, heap));
}

size_t Device::byteCount(size_t count, size_t elementSize) {
  // Dividing first detects overflow without causing it. With a 64-bit size_t and 8-byte elements
  // the largest accepted count is 2^61 - 1, as 2^61 would multiply to 2^64 and wrap to 0. The
  // element size must not be zero.
  if (count > std::numeric_limits<size_t>::max() / elementSize) fail(GraphicsErrc::TooLargeBuffer);
  return count * elementSize;
}

}  // namespace Vantor
