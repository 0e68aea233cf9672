// Submission of an empty recording with fence reuse, the state tracker's access report and a flush
// of 64 image transitions, and page-allocator churn with 1,000 live allocations over a fake provider.
#include <vantor_kit/gpufakes.h>

#include <Vantor/gapi/deviceallocator.h>
#include <Vantor/gapi/resourcestate.h>
#include <Vantor/gapi/vulkan/vcommandbuffer.h>
#include <Vantor/gapi/vulkan/vdevice.h>
#include <Vantor/gapi/vulkanapi.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

using namespace Vantor;
using namespace Vantor::Detail;

void BM_SubmitEmptyRecording(benchmark::State& state) {
  std::unique_ptr<VulkanApi> api;
  std::unique_ptr<VDevice> dev;
  try {
    api = std::make_unique<VulkanApi>();
    dev.reset(static_cast<VDevice*>(api->createDevice("")));
  } catch (const std::exception& e) {
    // Without a usable Vulkan device the benchmark is marked as skipped and the rest of the run
    // goes on.
    state.SkipWithError(e.what());
    return;
  }
  // One recording per fence slot, so each is resubmitted only after its last run has finished.
  std::vector<std::unique_ptr<VCommandBuffer>> cmd;
  std::vector<std::shared_ptr<VFence>> fence(VDevice::MaxFences);
  for (uint32_t i = 0; i < VDevice::MaxFences; ++i) {
    cmd.push_back(std::make_unique<VCommandBuffer>(*dev, VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT));
    cmd.back()->begin();
    cmd.back()->end();
  }
  size_t n = 0;
  for (auto _ : state) {
    const size_t i = n++ % VDevice::MaxFences;
    // In the first round the slots are still empty and nothing waits. With two slots, submission 2
    // would wait for submission 0, so the figure includes waiting once all slots are in use.
    if (fence[i]) fence[i]->wait();
    fence[i] = dev->submit(*cmd[i]);
  }
  // The device must have finished with the recordings before they are destroyed below.
  dev->waitIdle();
  fence.clear();
  cmd.clear();
  state.SetItemsProcessed(int64_t(n));
}
BENCHMARK(BM_SubmitEmptyRecording);

void BM_ResourceStateAccessReport(benchmark::State& state) {
  ResourceState rs;
  uint32_t bit = 0;
  for (auto _ : state) {
    const uint32_t read = bit++ % 32;
    // The second id is the bit after the first, so each call starts from the id the previous call
    // ended with: bits 0 and 1, then 1 and 2, and after 31 back to 0.
    rs.onUavUsage(NonUniqResId(1u << read), NonUniqResId(1u << (bit % 32)), S_Compute, false);
    benchmark::DoNotOptimize(rs.pendingDestination());
  }
}
BENCHMARK(BM_ResourceStateAccessReport);

void BM_ResourceStateFlush64(benchmark::State& state) {
  vantor_kit::FakeCounters counters;
  std::vector<std::unique_ptr<vantor_kit::FakeTexture>> tex;
  // There are 32 id bits for 64 textures, so textures 0 and 32 share bit 0.
  for (uint32_t i = 0; i < 64; ++i)
    tex.push_back(std::make_unique<vantor_kit::FakeTexture>(&counters, 1, NonUniqResId(1u << (i % 32))));
  ResourceState rs;
  vantor_kit::RecordingCommandBuffer cmd;
  cmd.calls.reserve(4);
  for (auto _ : state) {
    for (auto& t : tex) rs.setLayout(*t, ResourceLayout::TransferDst, 0, true);
    rs.flush(cmd);
    // Going back to Default makes the next iteration's TransferDst a change again. Each iteration
    // therefore flushes twice, which the item count reflects.
    for (auto& t : tex) rs.setLayout(*t, ResourceLayout::Default, 0, false);
    rs.flush(cmd);
    state.PauseTiming();
    // Left alone, the recorded calls would pile up over the iterations.
    cmd.calls.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 2);
}
BENCHMARK(BM_ResourceStateFlush64);

void BM_DeviceAllocatorChurn(benchmark::State& state) {
  vantor_kit::FakeProvider provider;
  DeviceAllocator<vantor_kit::FakeProvider> alloc(provider);
  // The fixed seed repeats the same sequence of sizes and picks in each run. Sizes average about
  // 131 KB, so the live set holds about 131 MB.
  std::mt19937 rng(7);
  std::uniform_int_distribution<size_t> size(256, 256 * 1024);
  std::vector<DeviceAllocator<vantor_kit::FakeProvider>::Allocation> live;
  for (int i = 0; i < 1000; ++i) live.push_back(alloc.alloc(size(rng), 256, 0, 0, true));
  std::uniform_int_distribution<size_t> pick(0, live.size() - 1);
  for (auto _ : state) {
    // Refilling the slot just freed keeps the live count constant between iterations.
    auto& slot = live[pick(rng)];
    alloc.free(slot);
    slot = alloc.alloc(size(rng), 256, 0, 0, true);
  }
  for (auto& a : live) alloc.free(a);
}
BENCHMARK(BM_DeviceAllocatorChurn)->Unit(benchmark::kMicrosecond);

}  // namespace
