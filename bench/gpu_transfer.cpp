// Uploads and read-backs through the Vulkan backend on the first GPU: buffer updates of 1 KiB,
// 64 KiB and 16 MiB through the mapping, inline and through staging (the last two with device
// memory treated as not mappable), read-back of a 1024x1024 RGBA8 texture, the upload engine's
// get/submit cycle and one barrier of 64 descriptions. No validation layer: it would dominate.
#include <vantor_kit/gpupixmaps.h>

#include <Vantor/formats/pixmap.h>
#include <Vantor/gapi/vulkan/vcapabilitymask.h>
#include <Vantor/gapi/vulkan/vcommandbuffer.h>
#include <Vantor/gapi/vulkan/vdevice.h>
#include <Vantor/gapi/vulkan/vtexture.h>
#include <Vantor/gapi/vulkanapi.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace Vantor;
using namespace Vantor::Detail;
using Api = AbstractGraphicsApi;

// One device for the whole program; each device costs a noticeable fraction of a second.
struct Gpu {
  std::unique_ptr<VulkanApi> api;
  std::unique_ptr<VDevice> dev;
  std::string error;

  static Gpu& get() {
    static Gpu g;
    return g;
  }
  ~Gpu() {
    dev.reset();
    api.reset();
  }

 private:
  Gpu() {
    try {
      api = std::make_unique<VulkanApi>();
      dev.reset(static_cast<VDevice*>(api->createDevice("")));
    } catch (const std::exception& e) {
      error = e.what();
    }
  }
};

// Device memory as a discrete GPU has it, for as long as it lives.
struct MaskHostVisible {
  explicit MaskHostVisible(bool on) : on(on) {
    if (on) CapabilityMask::set(CapabilityMask::current() | CapabilityMask::HostVisible);
  }
  ~MaskHostVisible() {
    if (on) CapabilityMask::clear();
  }
  bool on;
};

enum Path { Mapped = 0, Inline = 1, Staging = 2 };

// Each iteration is one update and the wait for its transfer, so the figure is end to end (wall
// clock: the copy runs on the driver's threads).
void BM_BufferUpdate(benchmark::State& state) {
  auto& g = Gpu::get();
  if (!g.dev) return state.SkipWithError(g.error.c_str());
  const size_t size = size_t(state.range(0));
  const auto path   = Path(state.range(1));
  MaskHostVisible mask(path != Mapped);
  // An offset of 2 takes the staging path; the data size stays the same.
  const size_t offset = path == Staging ? 2 : 0;
  auto buf = g.api->createBuffer(g.dev.get(), nullptr, size + 4, MemUsage::StorageBuffer | MemUsage::Transfer,
                                 BufferHeap::Device);
  if ((path == Mapped) != static_cast<VBuffer&>(*buf).isHostVisible())
    return state.SkipWithError("memory of the wrong kind");
  std::vector<uint8_t> data(size, 0x5A);
  for (auto _ : state) {
    buf->update(data.data(), offset, size);
    g.dev->data->wait();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_BufferUpdate)
    ->ArgNames({"bytes", "path"})
    ->ArgsProduct({{1024, 64 * 1024, 16 * 1024 * 1024}, {Mapped, Inline, Staging}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

void BM_ReadPixels1024(benchmark::State& state) {
  auto& g = Gpu::get();
  if (!g.dev) return state.SkipWithError(g.error.c_str());
  const Pixmap src = vantor_kit::gradient(1024, 1024);
  auto tex         = g.api->createTexture(g.dev.get(), src, TextureFormat::RGBA8, 1);
  Pixmap out;
  for (auto _ : state) {
    g.api->readPixels(g.dev.get(), out, tex, TextureFormat::RGBA8, 1024, 1024, 0, false);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 1024 * 1024 * 4);
}
BENCHMARK(BM_ReadPixels1024)->UseRealTime()->Unit(benchmark::kMillisecond);

// An empty transfer taken from the pool and submitted; finished ones are handed out again.
void BM_UploadEngineGetSubmit(benchmark::State& state) {
  auto& g = Gpu::get();
  if (!g.dev) return state.SkipWithError(g.error.c_str());
  auto& dx = *g.dev->data;
  for (auto _ : state) {
    auto cmd = dx.get();
    cmd->begin(SyncHint::NoPendingReads);
    cmd->end();
    dx.submit(std::move(cmd));
  }
  dx.wait();
  state.counters["pooled"] = double(dx.pooled());
}
BENCHMARK(BM_UploadEngineGetSubmit)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_Barrier64(benchmark::State& state) {
  auto& g = Gpu::get();
  if (!g.dev) return state.SkipWithError(g.error.c_str());
  std::vector<VTexture> tex;
  for (int i = 0; i < 64; ++i) tex.push_back(g.dev->allocator.alloc(4, 4, 0, 1, TextureFormat::RGBA8, false));
  Api::BarrierDesc desc[64];
  for (int i = 0; i < 64; ++i) {
    desc[i].texture = &tex[size_t(i)];
    desc[i].mip     = 0;
    desc[i].prev    = ResourceLayout::None;
    desc[i].next    = ResourceLayout::TransferDst;
    desc[i].discard = true;
  }
  VCommandBuffer cmd(*g.dev, VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT);
  cmd.begin();
  size_t n = 0;
  for (auto _ : state) {
    cmd.barrier({SyncStage::TransferSrc, SyncStage::TransferDst}, desc, 64);
    // Recorded commands pile up in the driver; start over now and then, off the clock.
    if (++n % 4096 == 0) {
      state.PauseTiming();
      cmd.end();
      cmd.reset();
      cmd.begin();
      state.ResumeTiming();
    }
  }
  cmd.end();
  cmd.reset();
  state.SetItemsProcessed(int64_t(state.iterations()) * 64);
}
BENCHMARK(BM_Barrier64)->Unit(benchmark::kNanosecond);

}  // namespace
