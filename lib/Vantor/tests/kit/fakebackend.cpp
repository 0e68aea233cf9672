/*
 * Stands in for a graphics backend by writing down what it is asked to do. Factories return fake
 * objects, add a line to the shared log and keep some of their arguments for tests to read. name()
 * gives a new object a number within its kind, and nameOf() turns a pointer back into that name.
 * The command buffer holds a reference to its backend for this lookup, so a draw or binding shows
 * up under the name its resource was created with. Commands are logged while being recorded, so
 * they come before the submit line.
 */
#include "fakebackend.h"

#include <Vantor/exceptions/errors.h>

#include <cctype>
#include <cstring>
#include <system_error>
#include <utility>

namespace vantor_kit {

using namespace Vantor;

namespace {
std::string num(size_t v) {
  return std::to_string(v);
}

const char* op(AccessOp a) {
  switch (a) {
    case AccessOp::Discard:
      return "discard";
    case AccessOp::Preserve:
      return "preserve";
    case AccessOp::Clear:
      return "clear";
    case AccessOp::Readonly:
      return "readonly";
  }
  // Reached only by a value outside the four cases, so that the log line is still written.
  return "?";
}
}  // namespace

// Builds the full list of matches just to take its size, so it follows the same prefix rule as
// with().
size_t CallLog::count(const std::string& prefix) const {
  return with(prefix).size();
}

// The match is on plain text, not whole words: "bind 1" also finds "bind 10 tex1", so end the
// prefix with a space where numbers matter. An empty prefix matches every line.
std::vector<std::string> CallLog::with(const std::string& prefix) const {
  std::vector<std::string> ret;
  for (auto& l : lines)
    if (l.compare(0, prefix.size(), prefix) == 0) ret.push_back(l);
  return ret;
}

// To walk through several matches, pass the last result plus one as from. A from beyond the end
// gives -1.
long CallLog::find(const std::string& prefix, size_t from) const {
  for (size_t i = from; i < lines.size(); ++i)
    if (lines[i].compare(0, prefix.size(), prefix) == 0) return long(i);
  return -1;
}

void FakeCommandBuffer::beginRendering(const Detail::FrameBufferDesc& desc, size_t size, uint32_t width,
                                       uint32_t height) {
  // Copied, so tests can look at the attachments after the caller's description is gone.
  fbo           = desc;
  fboSize       = size;
  std::string s = "beginRendering " + num(width) + "x" + num(height);
  for (size_t i = 0; i < size; ++i) {
    s += " [";
    // The number after "sw" is the image id of the attachment, not the number name() gives a
    // swapchain. "sw0" and "sw1" in a pass line can therefore be two images of a single swapchain,
    // while "sw1" in a present line is the swapchain itself.
    s += desc.sw[i] != nullptr ? "sw" + num(desc.imgId[i]) : backend.nameOf(desc.att[i]);
    s += std::string(" ") + formatName(desc.frm[i]) + " " + op(desc.desc[i].load) + "/" +
         op(desc.desc[i].store) + "]";
  }
  log.add(s);
}

// Only the number of barriers is kept; their contents and the sync description leave no trace in
// the log.
void FakeCommandBuffer::barrier(const Api::SyncDesc&, const Api::BarrierDesc*, size_t cnt) {
  log.add("barrier " + num(cnt));
}

void FakeCommandBuffer::generateMipmap(Api::Texture& img, uint32_t texWidth, uint32_t texHeight,
                                       uint32_t mipLevels) {
  log.add("generateMipmap " + backend.nameOf(&img) + " " + num(texWidth) + "x" + num(texHeight) +
          " levels=" + num(mipLevels));
}

void FakeCommandBuffer::copy(Api::Buffer& dst, size_t offset, Api::Texture& src, uint32_t width,
                             uint32_t height, uint32_t mip) {
  // The line reads from source to destination, the reverse of the parameter order, as in "copy
  // tex1 mip=0 4x4 -> buf1+0".
  log.add("copy " + backend.nameOf(&src) + " mip=" + num(mip) + " " + num(width) + "x" + num(height) +
          " -> " + backend.nameOf(&dst) + "+" + num(offset));
}

void FakeCommandBuffer::begin() {
  // isRecording() returns this flag. Only begin() and end() change it in this class; reset() logs
  // and leaves it as it was.
  recording = true;
  log.add("begin");
}

void FakeCommandBuffer::end() {
  recording = false;
  log.add("end");
}

void FakeCommandBuffer::setPipeline(Api::Pipeline& p) {
  log.add("setPipeline " + backend.nameOf(&p));
}

void FakeCommandBuffer::setComputePipeline(Api::CompPipeline& p) {
  log.add("setComputePipeline " + backend.nameOf(&p));
}

// The pushed bytes are ignored, so a test sees the size but not the values.
void FakeCommandBuffer::setPushData(const void*, size_t size) {
  log.add("setPushData " + num(size));
}

void FakeCommandBuffer::setBinding(size_t id, Api::Texture* tex, uint32_t mipLevel,
                                   const ComponentMapping& map, const Sampler& smp) {
  // Both lists grow together, one entry per texture binding. The other setBinding overloads add
  // nothing here, so an index into these lists counts texture bindings, not all "bind" lines.
  backend.boundMappings.push_back(map);
  backend.boundSamplers.push_back(smp);
  // Compared with a default-constructed mapping, so the suffix appears only when the caller asked
  // for something else.
  const bool swizzled = !(map == ComponentMapping());
  log.add("bind " + num(id) + " " + backend.nameOf(tex) +
          " mip=" + (mipLevel == Api::AllMips ? std::string("all") : num(mipLevel)) +
          (swizzled ? " swizzled" : "") + (smp.minFilter == Filter::Nearest ? " nearest" : ""));
}

void FakeCommandBuffer::setBinding(size_t id, Api::Buffer* buf, size_t offset) {
  log.add("bind " + num(id) + " " + backend.nameOf(buf) + "+" + num(offset));
}

void FakeCommandBuffer::setBinding(size_t id, Api::DescArray* arr) {
  log.add("bind " + num(id) + " " + backend.nameOf(arr));
}

void FakeCommandBuffer::setBinding(size_t id, Api::AccelerationStructure* tlas) {
  log.add("bind " + num(id) + " " + backend.nameOf(tlas));
}

// Logged only; a sampler bound on its own does not enter boundSamplers.
void FakeCommandBuffer::setBinding(size_t id, const Sampler& smp) {
  log.add("bind " + num(id) + " sampler" + (smp.minFilter == Filter::Nearest ? " nearest" : ""));
}

void FakeCommandBuffer::setViewport(const Rect& r) {
  // num() takes a size_t and would print a negative coordinate as a huge number, hence
  // std::to_string on the fields themselves.
  log.add("viewport " + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
          std::to_string(r.h));
}

void FakeCommandBuffer::setScissor(const Rect& r) {
  log.add("scissor " + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
          std::to_string(r.h));
}

void FakeCommandBuffer::setDebugMarker(std::string_view tag) {
  log.add("marker " + std::string(tag));
}

void FakeCommandBuffer::draw(const Api::Buffer* ivbo, size_t stride, size_t voffset, size_t vsize,
                             size_t firstInstance, size_t instanceCount) {
  // A null vertex buffer is logged as "null", so a draw without vertices in a buffer reads "draw
  // null stride=0 ...".
  log.add("draw " + backend.nameOf(ivbo) + " stride=" + num(stride) + " first=" + num(voffset) +
          " count=" + num(vsize) + " inst=" + num(firstInstance) + "+" + num(instanceCount));
}

void FakeCommandBuffer::drawIndexed(const Api::Buffer* ivbo, size_t stride, size_t voffset,
                                    const Api::Buffer& iibo, Detail::IndexClass cls, size_t ioffset,
                                    size_t isize, size_t firstInstance, size_t instanceCount) {
  // Any index class other than i16 is logged as i32.
  log.add("drawIndexed " + backend.nameOf(ivbo) + " stride=" + num(stride) + " voffset=" + num(voffset) +
          " " + backend.nameOf(&iibo) + (cls == Detail::IndexClass::i16 ? " i16" : " i32") + " first=" +
          num(ioffset) + " count=" + num(isize) + " inst=" + num(firstInstance) + "+" + num(instanceCount));
}

void FakeCommandBuffer::drawIndirect(const Api::Buffer& indirect, size_t offset) {
  // The arguments inside the buffer are not read; the line says only where they would come from.
  log.add("drawIndirect " + backend.nameOf(&indirect) + "+" + num(offset));
}

void FakeCommandBuffer::dispatchMesh(size_t x, size_t y, size_t z) {
  log.add("dispatchMesh " + num(x) + "x" + num(y) + "x" + num(z));
}

void FakeCommandBuffer::dispatchMeshIndirect(const Api::Buffer& indirect, size_t offset) {
  log.add("dispatchMeshIndirect " + backend.nameOf(&indirect) + "+" + num(offset));
}

void FakeCommandBuffer::dispatch(size_t x, size_t y, size_t z) {
  log.add("dispatch " + num(x) + "x" + num(y) + "x" + num(z));
}

void FakeCommandBuffer::dispatchIndirect(const Api::Buffer& indirect, size_t offset) {
  log.add("dispatchIndirect " + backend.nameOf(&indirect) + "+" + num(offset));
}

// props starts as the desktop record and may be changed before getCaps is called. gpus starts
// empty, so devices() lists nothing until a test fills it.
FakeBackend::FakeBackend() : props(desktopProps()) {}

std::vector<Api::Props> FakeBackend::devices() const { return gpus; }

// Each format sets the bit at its enumerator's value: a value of 5 adds 1 << 5 = 32. The one is
// widened to 64 bits first, because shifting an int by 32 or more is undefined.
Api::Props FakeBackend::desktopProps() {
  Props p;
  std::strcpy(p.name, "Fake GPU");
  p.type          = DeviceType::Discrete;
  uint64_t colour = 0;
  for (auto f : {TextureFormat::R8, TextureFormat::RG8, TextureFormat::RGBA8, TextureFormat::R16,
                 TextureFormat::RG16, TextureFormat::RGBA16, TextureFormat::R32F, TextureFormat::RG32F,
                 TextureFormat::RGBA32F, TextureFormat::R32U, TextureFormat::RG32U, TextureFormat::RGBA32U,
                 TextureFormat::R11G11B10UF, TextureFormat::RGBA16F})
    colour |= uint64_t(1) << uint32_t(f);
  uint64_t depth = 0;
  for (auto f :
       {TextureFormat::Depth16, TextureFormat::Depth24x8, TextureFormat::Depth24S8, TextureFormat::Depth32F})
    depth |= uint64_t(1) << uint32_t(f);
  uint64_t dxt = 0;
  for (auto f : {TextureFormat::DXT1, TextureFormat::DXT3, TextureFormat::DXT5})
    dxt |= uint64_t(1) << uint32_t(f);
  // The DXT bits go into the sampler mask alone, so compressed formats are neither render targets
  // nor storage.
  p.setSamplerFormats(colour | depth | dxt);
  p.setAttachFormats(colour);
  p.setDepthFormats(depth);
  p.setStorageFormats(colour);
  p.tex2d.maxSize = 16384;
  p.tex3d.maxSize = 2048;
  return p;
}

// Call it once for a new object. The number is one more than the names already given to that kind:
// after "tex1", "buf1" and "tex2", the next "tex" is "tex3". Entries are not removed when objects
// die, so numbers are not reused.
std::string FakeBackend::name(const char* kind, const NoCopy* obj) {
  // Held across both the count and the insertion; otherwise two threads could hand out the same
  // number.
  std::lock_guard<std::recursive_mutex> guard(namesSync);
  size_t n = 1;
  for (auto& e : names)
    if (e.second.compare(0, std::strlen(kind), kind) == 0 &&
        std::isdigit(uint8_t(e.second[std::strlen(kind)])))
      ++n;
  std::string s = kind + num(n);
  names.emplace_back(obj, s);
  return s;
}

std::string FakeBackend::nameOf(const NoCopy* obj) const {
  // From here on the pointer is only compared with stored addresses, not dereferenced.
  if (obj == nullptr) return "null";
  std::lock_guard<std::recursive_mutex> guard(namesSync);
  // The newest entry wins: a freed object's address may come back for a new one.
  for (auto it = names.rbegin(); it != names.rend(); ++it)
    if (it->first == obj) return it->second;
  return "?";
}

Api::Device* FakeBackend::createDevice(std::string_view gpuName) {
  log.add("createDevice '" + std::string(gpuName) + "'");
  // The device holds a reference to log and writes to it when destroyed, so the backend must
  // outlive it. The same goes for the other fakes built on log. It is not passed to name(), so
  // nameOf() does not know it.
  return new FakeGpuDevice(log);
}

Api::Swapchain* FakeBackend::createSwapchain(SystemApi::Window*, Device*) {
  // Image count and size are read now; changing the members later affects only swapchains made
  // afterwards.
  auto* sw = new FakeSwapchain(&counters, swapchainImages, swapchainW, swapchainH);
  log.add("createSwapchain " + name("sw", sw));
  return sw;
}

Api::PPipeline FakeBackend::createPipeline(Device*, const RenderState& st, Topology tp,
                                           const Shader* const* sh, size_t cnt) {
  PipelineCall call{tp, st, std::vector<const Shader*>(sh, sh + cnt), {}};
  // Looked up before the failure check below, so even a failed call keeps its stage names.
  for (size_t i = 0; i < cnt; ++i) call.stageNames.push_back(nameOf(sh[i]));
  pipelineCalls.push_back(std::move(call));
  // The call has already been stored, so the size is its number counted from 1. With
  // failPipelineAt = 2 the first call succeeds, the second throws and the third succeeds again.
  // The failed call takes no name, so the third makes "pipe2".
  if (int(pipelineCalls.size()) == failPipelineAt) {
    log.add("createPipeline failed");
    throw std::system_error(GraphicsErrc::OutOfVideoMemory);
  }
  auto* p       = new FakePipeline(log, nextGroupSize);
  // Gives, for two stages, "createPipeline pipe1 stages=2 [shader1 shader2]". The names come from
  // sh because call has been moved from.
  std::string s = "createPipeline " + name("pipe", p) + " stages=" + num(cnt) + " [";
  for (size_t i = 0; i < cnt; ++i) {
    if (i > 0) s += ' ';
    s += nameOf(sh[i]);
  }
  log.add(s + "]");
  return PPipeline(p);
}

Api::PCompPipeline FakeBackend::createComputePipeline(Device*, Shader* shader) {
  // Compute pipelines share nextGroupSize but are not added to pipelineCalls, so they do not
  // advance the count that failPipelineAt is checked against.
  auto* p = new FakeCompPipeline(nextGroupSize);
  log.add("createComputePipeline " + name("comp", p) + " " + nameOf(shader));
  return PCompPipeline(p);
}

Api::PShader FakeBackend::createShader(Device*, const void* source, size_t src_size) {
  auto* bytes = static_cast<const uint8_t*>(source);
  // The bytes are copied here and again into the shader, so a test can still read them after the
  // shader is destroyed. Unless the list is cleared, entry 0 belongs to "shader1".
  shaderSources.emplace_back(bytes, bytes + src_size);
  auto* s = new FakeShader(log, shaderSources.back());
  log.add("createShader " + name("shader", s) + " " + num(src_size));
  return PShader(s);
}

Api::CommandBuffer* FakeBackend::createCommandBuffer(Device*) {
  auto* c = new FakeCommandBuffer(log, *this);
  log.add("createCommandBuffer " + name("cmd", c));
  return c;
}

Api::DescArray* FakeBackend::createDescriptors(Device*, Texture** tex, size_t cnt, uint32_t mipLevel) {
  // Replaces the previous set. The texture and buffer overloads share this list, so it shows only
  // the latest createDescriptors call of either sort.
  lastDescriptors.assign(tex, tex + cnt);
  auto* a = new FakeDescArray(log);
  log.add("createDescriptors " + name("desc", a) + " textures=" + num(cnt) +
          " mip=" + (mipLevel == AllMips ? std::string("all") : num(mipLevel)));
  return a;
}

Api::DescArray* FakeBackend::createDescriptors(Device*, Texture** tex, size_t cnt, uint32_t mipLevel,
                                               const Sampler&) {
  lastDescriptors.assign(tex, tex + cnt);
  auto* a = new FakeDescArray(log);
  // The sampler's settings are not kept; the suffix only tells this overload from the one without
  // a sampler.
  log.add("createDescriptors " + name("desc", a) + " textures=" + num(cnt) +
          " mip=" + (mipLevel == AllMips ? std::string("all") : num(mipLevel)) + " sampler");
  return a;
}

Api::DescArray* FakeBackend::createDescriptors(Device*, Buffer** buf, size_t cnt) {
  lastDescriptors.assign(buf, buf + cnt);
  auto* a = new FakeDescArray(log);
  log.add("createDescriptors " + name("desc", a) + " buffers=" + num(cnt));
  return a;
}

Api::PBuffer FakeBackend::createBuffer(Device*, const void* mem, size_t size, MemUsage usage,
                                       BufferHeap flg) {
  auto* b = new FakeBuffer(&counters, size);
  // With data, mem must hold at least size bytes. Without it the buffer keeps the contents its
  // constructor gave it.
  if (mem != nullptr) std::memcpy(b->bytes.data(), mem, size);
  log.add("createBuffer " + name("buf", b) + " size=" + num(size) + " usage=" + num(uint16_t(usage)) +
          " heap=" + num(uint8_t(flg)) + (mem != nullptr ? " data" : " nodata"));
  return PBuffer(b);
}

Api::PTexture FakeBackend::createTexture(Device*, const Pixmap& p, TextureFormat frm, uint32_t mipCnt) {
  // All textures made here carry the same resource id, so tests must tell them apart by name.
  auto* t          = new FakeTexture(&counters, mipCnt, NonUniqResId(1));
  lastPixmapFormat = p.format();
  lastPixmapMips   = p.mipCount();
  auto* bytes      = static_cast<const uint8_t*>(p.data());
  // Copied, so the test can compare the upload after the front end has dropped its pixmap.
  lastPixmapBytes.assign(bytes, bytes + p.dataSize());
  log.add("createTexture " + name("tex", t) + " pixmap " + num(p.w()) + "x" + num(p.h()) + " " +
          formatName(frm) + " mips=" + num(mipCnt));
  return PTexture(t);
}

Api::PTexture FakeBackend::createTexture(Device*, uint32_t w, uint32_t h, uint32_t mipCnt,
                                         TextureFormat frm) {
  auto* t = new FakeTexture(&counters, mipCnt, NonUniqResId(1));
  log.add("createTexture " + name("tex", t) + " " + num(w) + "x" + num(h) + " " + formatName(frm) +
          " mips=" + num(mipCnt));
  return PTexture(t);
}

Api::PTexture FakeBackend::createStorage(Device*, uint32_t w, uint32_t h, uint32_t mipCnt,
                                         TextureFormat frm) {
  // The same fake type and "tex" numbering as createTexture: a storage image made after "tex1" is
  // "tex2". Only the start of the log line tells them apart.
  auto* t = new FakeTexture(&counters, mipCnt, NonUniqResId(1));
  log.add("createStorage " + name("tex", t) + " " + num(w) + "x" + num(h) + " " + formatName(frm) +
          " mips=" + num(mipCnt));
  return PTexture(t);
}

Api::PTexture FakeBackend::createStorage(Device*, uint32_t w, uint32_t h, uint32_t depth, uint32_t mipCnt,
                                         TextureFormat frm) {
  auto* t = new FakeTexture(&counters, mipCnt, NonUniqResId(1));
  // The third dimension in the size, as in "8x8x4", is what marks this overload in the log.
  log.add("createStorage " + name("tex", t) + " " + num(w) + "x" + num(h) + "x" + num(depth) + " " +
          formatName(frm) + " mips=" + num(mipCnt));
  return PTexture(t);
}

Api::AccelerationStructure* FakeBackend::createBottomAccelerationStruct(Device*, const RtGeometry* geom,
                                                                        size_t size) {
  lastGeometry.assign(geom, geom + size);
  auto* a = new FakeAccelerationStructure(log);
  // Bottom and top structures share the "as" numbering, so a top structure made after one bottom
  // structure is "as2".
  log.add("createBlas " + name("as", a) + " " + num(size));
  return a;
}

Api::AccelerationStructure* FakeBackend::createTopAccelerationStruct(Device*, const RtInstance* inst,
                                                                     AccelerationStructure* const* as,
                                                                     size_t size) {
  lastInstances.assign(inst, inst + size);
  // Holds bare pointers, which dangle once the structures are destroyed; compare them or pass them
  // to nameOf().
  lastStructures.assign(as, as + size);
  auto* a = new FakeAccelerationStructure(log);
  log.add("createTlas " + name("as", a) + " " + num(size));
  return a;
}

void FakeBackend::readPixels(Device*, Pixmap& out, PTexture t, TextureFormat frm, uint32_t w, uint32_t h,
                             uint32_t mip, bool storageImg) {
  log.add("readPixels " + nameOf(t.get()) + " " + formatName(frm) + " " + num(w) + "x" + num(h) +
          " mip=" + num(mip) + (storageImg ? " storage" : ""));
  // Replaces whatever the caller passed in with a new pixmap of the requested size and format.
  // Nothing is read from the texture, so its pixel values say nothing about t.
  out = Pixmap(w, h, frm);
}

void FakeBackend::readBytes(Device*, Buffer* buf, void* out, size_t size) {
  log.add("readBytes " + nameOf(buf) + " " + num(size));
  // Reads from the start of the buffer, so out must have room for size bytes.
  buf->read(out, 0, size);
}

void FakeBackend::present(Device*, Swapchain* sw) {
  log.add("present " + nameOf(sw));
}

std::shared_ptr<Api::Fence> FakeBackend::submit(Device*, CommandBuffer* cmd) {
  log.add("submit " + nameOf(cmd));
  auto f       = std::make_shared<FakeFence>(&counters);
  // Set before the fence is handed out, since there is no work left to wait for.
  f->signalled = true;
  return f;
}

void FakeBackend::getCaps(Device*, Props& p) {
  log.add("getCaps");
  // Overwrites the caller's whole record with a copy, so later changes to props need another
  // getCaps to be seen.
  p = props;
}

}  // namespace vantor_kit
