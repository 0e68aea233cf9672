/*
 * Wraps another graphics backend and counts the calls that pass through it. Each backend method
 * adds one under its own name and then forwards its arguments to inner, whose result goes back
 * unchanged. The counts sit in a map guarded by a mutex, and the query methods take the same lock,
 * so they can run while other threads use the device. Objects handed out are those of inner
 * itself, so calls made on them directly, such as recording into a command buffer, are not
 * counted.
 */
#include "countingapi.h"

namespace vantor_kit {

using namespace Vantor;

// Looks the name up with find, so asking about a call that never happened returns 0 and adds no
// entry. A misspelled name gives 0 too, so take the exact string from the method concerned.
int CountingApi::calls(const std::string& op) const {
  std::lock_guard<std::mutex> guard(sync);
  auto it = counts.find(op);
  return it == counts.end() ? 0 : it->second;
}

// Sums over all names under one lock, so no call can be added halfway through. Two createBuffer
// calls and one submit give 3.
int CountingApi::total() const {
  std::lock_guard<std::mutex> guard(sync);
  int n = 0;
  for (auto& c : counts) n += c.second;
  return n;
}

// Forgets the counts only; inner and the objects it made are untouched. Use it to leave setup
// calls out of a measurement.
void CountingApi::clear() {
  std::lock_guard<std::mutex> guard(sync);
  counts.clear();
}

// Const because devices() is const and has to count as well. A name seen for the first time starts
// at 0 and becomes 1. The lock ends with this method, before the caller goes on to inner, so slow
// backend calls don't block each other here. The mutex is not held across a forward, and calls()
// or total() may be used at any time.
void CountingApi::count(const char* op) const {
  std::lock_guard<std::mutex> guard(sync);
  ++counts[op];
}

std::vector<AbstractGraphicsApi::Props> CountingApi::devices() const {
  count("devices");
  return inner.devices();
}

AbstractGraphicsApi::Device* CountingApi::createDevice(std::string_view gpuName) {
  // Counting comes before forwarding here and in the methods below, so a call that throws in inner
  // is counted too.
  count("createDevice");
  return inner.createDevice(gpuName);
}

AbstractGraphicsApi::Swapchain* CountingApi::createSwapchain(SystemApi::Window* w, Device* d) {
  count("createSwapchain");
  return inner.createSwapchain(w, d);
}

AbstractGraphicsApi::PPipeline CountingApi::createPipeline(Device* d, const RenderState& st, Topology tp,
                                                           const Shader* const* sh, size_t cnt) {
  count("createPipeline");
  return inner.createPipeline(d, st, tp, sh, cnt);
}

AbstractGraphicsApi::PCompPipeline CountingApi::createComputePipeline(Device* d, Shader* shader) {
  count("createComputePipeline");
  return inner.createComputePipeline(d, shader);
}

AbstractGraphicsApi::PShader CountingApi::createShader(Device* d, const void* source, size_t src_size) {
  count("createShader");
  return inner.createShader(d, source, src_size);
}

AbstractGraphicsApi::CommandBuffer* CountingApi::createCommandBuffer(Device* d) {
  count("createCommandBuffer");
  return inner.createCommandBuffer(d);
}

// The three overloads share one name, so the count doesn't tell textures from buffers. The same
// goes for the two forms of createTexture and of createStorage.
AbstractGraphicsApi::DescArray* CountingApi::createDescriptors(Device* d, Texture** tex, size_t cnt,
                                                               uint32_t mipLevel) {
  count("createDescriptors");
  return inner.createDescriptors(d, tex, cnt, mipLevel);
}

AbstractGraphicsApi::DescArray* CountingApi::createDescriptors(Device* d, Texture** tex, size_t cnt,
                                                               uint32_t mipLevel, const Sampler& smp) {
  count("createDescriptors");
  return inner.createDescriptors(d, tex, cnt, mipLevel, smp);
}

AbstractGraphicsApi::DescArray* CountingApi::createDescriptors(Device* d, Buffer** buf, size_t cnt) {
  count("createDescriptors");
  return inner.createDescriptors(d, buf, cnt);
}

AbstractGraphicsApi::PBuffer CountingApi::createBuffer(Device* d, const void* mem, size_t size,
                                                       MemUsage usage, BufferHeap flg) {
  count("createBuffer");
  return inner.createBuffer(d, mem, size, usage, flg);
}

AbstractGraphicsApi::PTexture CountingApi::createTexture(Device* d, const Pixmap& p, TextureFormat frm,
                                                         uint32_t mipCnt) {
  count("createTexture");
  return inner.createTexture(d, p, frm, mipCnt);
}

AbstractGraphicsApi::PTexture CountingApi::createTexture(Device* d, uint32_t w, uint32_t h, uint32_t mipCnt,
                                                         TextureFormat frm) {
  count("createTexture");
  return inner.createTexture(d, w, h, mipCnt, frm);
}

AbstractGraphicsApi::PTexture CountingApi::createStorage(Device* d, uint32_t w, uint32_t h, uint32_t mipCnt,
                                                         TextureFormat frm) {
  count("createStorage");
  return inner.createStorage(d, w, h, mipCnt, frm);
}

AbstractGraphicsApi::PTexture CountingApi::createStorage(Device* d, uint32_t w, uint32_t h, uint32_t depth,
                                                         uint32_t mipCnt, TextureFormat frm) {
  count("createStorage");
  return inner.createStorage(d, w, h, depth, mipCnt, frm);
}

AbstractGraphicsApi::AccelerationStructure* CountingApi::createBottomAccelerationStruct(
    Device* d, const RtGeometry* geom, size_t size) {
  count("createBottomAccelerationStruct");
  return inner.createBottomAccelerationStruct(d, geom, size);
}

AbstractGraphicsApi::AccelerationStructure* CountingApi::createTopAccelerationStruct(
    Device* d, const RtInstance* inst, AccelerationStructure* const* as, size_t size) {
  count("createTopAccelerationStruct");
  return inner.createTopAccelerationStruct(d, inst, as, size);
}

void CountingApi::readPixels(Device* d, Pixmap& out, PTexture t, TextureFormat frm, uint32_t w, uint32_t h,
                             uint32_t mip, bool storageImg) {
  count("readPixels");
  // The handle came in by value and isn't used again here, so it is moved on instead of copied.
  inner.readPixels(d, out, std::move(t), frm, w, h, mip, storageImg);
}

void CountingApi::readBytes(Device* d, Buffer* buf, void* out, size_t size) {
  count("readBytes");
  inner.readBytes(d, buf, out, size);
}

void CountingApi::present(Device* d, Swapchain* sw) {
  count("present");
  inner.present(d, sw);
}

std::shared_ptr<AbstractGraphicsApi::Fence> CountingApi::submit(Device* d, CommandBuffer* cmd) {
  // Counts submissions handed over, not work finished; the returned fence belongs to the latter.
  count("submit");
  return inner.submit(d, cmd);
}

void CountingApi::getCaps(Device* d, Props& props) {
  count("getCaps");
  inner.getCaps(d, props);
}

}  // namespace vantor_kit
