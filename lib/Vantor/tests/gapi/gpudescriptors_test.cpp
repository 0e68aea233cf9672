// Descriptor sets written per draw on lavapipe, with the driver's answers recorded (and, where a
// driver would never give them, injected) through the descriptor seam.
#include "fragmentlayout.h"
#include "gputest.h"

#include <vantor_kit/fakedescriptorcalls.h>

#include <Vantor/exceptions/errors.h>
#include <Vantor/gapi/vulkan/vbuffer.h>
#include <Vantor/gapi/vulkan/vcapabilitymask.h>
#include <Vantor/gapi/vulkan/vdevice.h>
#include <Vantor/gapi/vulkan/vpushdescriptor.h>
#include <Vantor/gapi/vulkan/vtexture.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <system_error>

using namespace Vantor;
using namespace Vantor::Detail;
using R = ShaderReflection;

namespace {

using gapitest::layout;

// Equality of error_code compares category as well as value, so a plain errno-style code with the
// same number does not match.
bool graphicsErrc(const std::system_error& e, GraphicsErrc c) {
  return e.code() == std::error_code(c);
}

// Routes the device's descriptor calls through a recorder for one test. Tests read what was
// recorded (updates, allocations, pools, samplers) and queue answers in allocateResults or
// samplerResults before the call that should meet them. gtest builds a new fixture per test, so
// the records start empty.
struct GpuDescriptors : GpuTest {
  void SetUp() override {
    GpuTest::SetUp();
    // Swapped in after the base set-up, so nothing that runs there is recorded. Absolute counts in
    // the tests, such as three pools after three allocPool calls, rely on this.
    device().descriptorCalls = &calls;
  }
  void TearDown() override {
    // The device holds a plain pointer to a member of this fixture, so it goes back to the real
    // calls before the base tear-down runs and the member is destroyed.
    device().descriptorCalls = &VDescriptorCalls::vulkan();
    GpuTest::TearDown();
  }

  // A side of 4 texels gives room for a chain of three levels (4, 2, 1), the most a test asks for.
  // Tests put the raw pointer into Bindings, so the returned owner has to stay alive until the
  // push is done.
  std::unique_ptr<VTexture> texture(TextureFormat frm, uint32_t mips = 1, bool storage = false) {
    return std::make_unique<VTexture>(device().allocator.alloc(4, 4, 0, mips, frm, storage));
  }
  std::unique_ptr<VBuffer> buffer(MemUsage usage) {
    return std::make_unique<VBuffer>(device().allocator.alloc(nullptr, 256, usage, BufferHeap::Device));
  }

  // The recorded write of one binding in the last update.
  const vantor_kit::FakeDescriptorCalls::Write* lastWrite(uint32_t binding) const {
    if (calls.updates.empty()) return nullptr;
    // The result points into the recorder's last update, so it should be used before another push
    // adds to the records. Null means either no update at all or no write for this binding.
    for (auto& w : calls.updates.back().writes)
      if (w.wx.dstBinding == binding) return &w;
    return nullptr;
  }

  // Pushes a set with one unbound storage buffer and returns the buffer it was written with.
  VkDescriptorBufferInfo unboundStorage() {
    VPushDescriptor pd(device());
    Bindings b;
    // A non-zero offset with no buffer behind it: the callers expect offset 0 in the write, which
    // shows that the 64 was not carried over.
    b.offset[0] = 64;
    EXPECT_NE(pd.push({}, layout({{0, R::SsboRW}}), b), VkDescriptorSet(VK_NULL_HANDLE));
    auto* w = lastWrite(0);
    EXPECT_NE(w, nullptr);
    // A missing write gives a zeroed info. Its null buffer and zero offset could pass for a null
    // descriptor, but its range of 0 still fails the callers' VK_WHOLE_SIZE check.
    return w != nullptr && !w->buffer.empty() ? w->buffer[0] : VkDescriptorBufferInfo{};
  }

  vantor_kit::FakeDescriptorCalls calls;
};

struct GpuDescriptorsNoRobustness : GpuDescriptors {
  // Withholds robustness2 from the device even where the driver offers it, so the fallback to the
  // dummy buffer runs on the same machine.
  uint32_t extraMask() const override { return CapabilityMask::Robustness2; }
};

struct GpuDescriptorsNoProps2 : GpuDescriptors {
  // Withholds the extended property queries, which leaves the device only the plain Vulkan 1.0
  // ones.
  uint32_t extraMask() const override { return CapabilityMask::Props2; }
};

TEST_F(GpuDescriptors, PushWritesTheBoundSlotsOfTheLayoutInOneUpdate) {
  auto ubo       = buffer(MemUsage::UniformBuffer);
  auto tex       = texture(TextureFormat::RGBA8);
  const auto lay = layout({{0, R::Ubo}, {3, R::Texture}});
  Bindings b;
  b.data[0]   = ubo.get();
  b.offset[0] = 0;
  b.data[3]   = tex.get();
  b.data[7]   = ubo.get();  // bound, but not in the layout

  VPushDescriptor pd(device());
  const VkDescriptorSet set = pd.push({}, lay, b);
  ASSERT_NE(set, VkDescriptorSet(VK_NULL_HANDLE));
  ASSERT_EQ(calls.updates.size(), 1u);
  const auto& u = calls.updates[0];
  // Slots 0, 3 and 7 are bound but only two writes are made: the layout decides what is written,
  // not the bindings.
  ASSERT_EQ(u.writes.size(), 2u);
  EXPECT_TRUE(u.copies.empty());
  EXPECT_EQ(u.writes[0].wx.dstBinding, 0u);
  EXPECT_EQ(u.writes[0].wx.descriptorType, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
  EXPECT_EQ(u.writes[0].buffer.at(0).buffer, ubo->impl);
  EXPECT_EQ(u.writes[0].buffer.at(0).range, VK_WHOLE_SIZE);
  EXPECT_EQ(u.writes[1].wx.dstBinding, 3u);
  EXPECT_EQ(u.writes[1].wx.descriptorType, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER);
  EXPECT_EQ(u.writes[1].image.at(0).imageView, tex->imgView);
  EXPECT_EQ(u.writes[1].image.at(0).imageLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  for (auto& w : u.writes) {
    EXPECT_EQ(w.wx.dstSet, set);
    EXPECT_EQ(w.wx.descriptorCount, 1u);
    EXPECT_EQ(w.wx.dstArrayElement, 0u);
  }
  // The pool list starts empty and the push takes a pool on demand. One is enough for this set.
  ASSERT_EQ(pd.pool.size(), 1u);
  // Two pushes, two sets: a set is never shared between draws.
  EXPECT_NE(pd.push({}, lay, b), set);
}

TEST_F(GpuDescriptors, UnboundStorageBufferIsANullDescriptorWithRobustness2) {
  // lavapipe has robustness2, but only through the extended queries.
  ASSERT_EQ(device().props.hasRobustness2, device().hasDeviceFeatures2);
  const auto info = unboundStorage();
  // Where the extended queries are unavailable the feature cannot be discovered, so the dummy
  // buffer is the right answer on the same driver.
  EXPECT_EQ(info.buffer,
            device().props.hasRobustness2 ? VkBuffer(VK_NULL_HANDLE) : device().dummySsbo().impl);
  // Vulkan demands offset 0 and VK_WHOLE_SIZE when the buffer handle is null, so these two values
  // are part of a valid null descriptor.
  EXPECT_EQ(info.offset, 0u);
  EXPECT_EQ(info.range, VK_WHOLE_SIZE);
}

TEST_F(GpuDescriptorsNoRobustness, UnboundStorageBufferIsTheDummyBuffer) {
  ASSERT_FALSE(device().props.hasRobustness2);
  const auto info = unboundStorage();
  EXPECT_EQ(info.buffer, device().dummySsbo().impl);
  // Guards the comparison above, which would also hold if the dummy buffer itself had a null
  // handle.
  EXPECT_NE(info.buffer, VkBuffer(VK_NULL_HANDLE));
  EXPECT_EQ(info.offset, 0u);
  EXPECT_EQ(info.range, VK_WHOLE_SIZE);
}

TEST_F(GpuDescriptors, ImagesAreWrittenWithTheirViewsLayoutsAndSamplers) {
  const auto& p = device().props;
  // An integer format can never be filtered linearly.
  ASSERT_TRUE(p.hasSamplerFormat(TextureFormat::R32U));
  ASSERT_FALSE(p.hasFilteredFormat(TextureFormat::R32U));
  // Picks whichever depth format can be sampled here, preferring the 32-bit one. The assertion
  // that follows covers the fallback.
  const TextureFormat depthFrm =
      p.hasSamplerFormat(TextureFormat::Depth32F) ? TextureFormat::Depth32F : TextureFormat::Depth16;
  ASSERT_TRUE(p.hasSamplerFormat(depthFrm));

  auto color           = texture(TextureFormat::RGBA8, 3);
  auto integer         = texture(TextureFormat::R32U);
  auto depth           = texture(depthFrm);
  auto storage         = texture(TextureFormat::RGBA8, 3, true);
  const Sampler linear = Sampler::trillinear(ClampMode::ClampToEdge);
  // Swaps red and blue and leaves the rest at identity, so slot 0 needs a view different from the
  // texture's default one.
  ComponentMapping swz;
  swz.r = ComponentSwizzle::B;
  swz.b = ComponentSwizzle::R;

  const auto lay = layout({{0, R::Texture},
                           {1, R::Texture},
                           {2, R::Texture},
                           {3, R::ImgRW},
                           {4, R::ImgR},
                           {5, R::Image},
                           {6, R::Sampler}});
  Bindings b;
  b.data[0]   = color.get();
  // Level 1 of the three, so the expected view covers that level alone.
  b.offset[0] = 1;
  b.map[0]    = swz;
  b.smp[0]    = linear;
  b.data[1]   = integer.get();
  // Asks for linear filtering on a format that cannot do it. The push has to replace the sampler
  // with the one samplerFor gives for a non-filterable texture.
  b.smp[1]    = linear;
  // No sampler is set for this slot, so the depth case starts from a default Sampler().
  b.data[2]   = depth.get();
  b.data[3]   = storage.get();
  b.offset[3] = 2;
  b.data[4]   = storage.get();
  // AllMips on a storage binding resolves to level 0, as a storage image is written one level at a
  // time. The same value on the sampled image in slot 5 yields the view of the whole texture.
  b.offset[4] = AbstractGraphicsApi::AllMips;
  b.data[5]   = color.get();
  b.offset[5] = AbstractGraphicsApi::AllMips;
  // A sampler-only slot has no resource in data, so its write carries a null view and an undefined
  // layout.
  b.smp[6]    = Sampler::nearest();

  VPushDescriptor pd(device());
  pd.push({}, lay, b);
  auto& alloc = device().allocator;
  struct Case {
    uint32_t binding;
    VkSampler sampler;
    VkImageView view;
    VkImageLayout layout;
  };
  // Expected handles are requested with the same descriptions the push should have used. Comparing
  // them works because asking again for an equal sampler or view returns the same handle.
  const Case cases[] = {
      {0, alloc.updateSampler(linear), color->view(swz, 1, false), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
      {1, alloc.updateSampler(VPushDescriptor::samplerFor(linear, false)), integer->imgView,
       VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
      {2, alloc.updateSampler(VPushDescriptor::samplerFor(Sampler(), depth->isFilterable)), depth->imgView,
       VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL},
      {3, VK_NULL_HANDLE, storage->view(ComponentMapping(), 2, false), VK_IMAGE_LAYOUT_GENERAL},
      {4, VK_NULL_HANDLE, storage->view(ComponentMapping(), 0, false), VK_IMAGE_LAYOUT_GENERAL},
      {5, VK_NULL_HANDLE, color->imgView, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
      {6, alloc.updateSampler(Sampler::nearest()), VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED},
  };
  for (auto& c : cases) {
    auto* w = lastWrite(c.binding);
    ASSERT_NE(w, nullptr) << c.binding;
    ASSERT_EQ(w->image.size(), 1u) << c.binding;
    // Null is expected for storage images and for the separate image in slot 5, because only the
    // combined and the sampler-only bindings carry a sampler.
    EXPECT_EQ(w->image[0].sampler, c.sampler) << c.binding;
    EXPECT_EQ(w->image[0].imageView, c.view) << c.binding;
    EXPECT_EQ(w->image[0].imageLayout, c.layout) << c.binding;
  }
  // The forced sampler is a different one from what was asked for.
  EXPECT_NE(lastWrite(1)->image[0].sampler, alloc.updateSampler(linear));
  // A single level of a storage image is a view of its own.
  EXPECT_NE(lastWrite(3)->image[0].imageView, lastWrite(4)->image[0].imageView);
}

TEST_F(GpuDescriptors, StorageImagesAreSampledInFormatsThatCannotBeBlitted) {
  // Lavapipe cannot blit into the packed float format, which keeps it out of the sampler formats;
  // the renderer still samples the GI probes and the coloured shadows stored in it. Validation
  // fails the test when the view lacks sampled usage.
  for (auto f : {TextureFormat::R11G11B10UF, TextureFormat::RGBA8, TextureFormat::R32U}) {
    SCOPED_TRACE(formatName(f));
    // Storage support varies by device, so a format without it is passed over instead of failing
    // the test.
    if (!device().props.hasStorageFormat(f)) continue;
    auto storage = texture(f, 1, true);
    Bindings b;
    b.data[0] = storage.get();
    b.smp[0]  = Sampler::nearest();
    VPushDescriptor pd(device());
    EXPECT_NE(pd.push({}, layout({{0, R::Texture}}), b), VkDescriptorSet(VK_NULL_HANDLE));
    auto* w = lastWrite(0);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->image.size(), 1u);
    EXPECT_EQ(w->image[0].imageView, storage->imgView);
    // A texture made for storage is sampled in the general layout, unlike the plain textures
    // above, which use the shader-read-only one.
    EXPECT_EQ(w->image[0].imageLayout, VK_IMAGE_LAYOUT_GENERAL);
  }
}

TEST_F(GpuDescriptors, ImageBindingsWithNothingBoundAreRefusedBeforeASetIsTaken) {
  struct Case {
    R::Class cls;
    GraphicsErrc want;
  };
  // Each class sits in slot 2 behind a valid uniform buffer in slot 0, so the error can only come
  // from the empty slot. The acceleration structure has an error code of its own.
  for (auto c : {Case{R::Texture, GraphicsErrc::InvalidTexture}, Case{R::Image, GraphicsErrc::InvalidTexture},
                 Case{R::ImgR, GraphicsErrc::InvalidTexture}, Case{R::ImgRW, GraphicsErrc::InvalidTexture},
                 Case{R::Tlas, GraphicsErrc::InvalidAccelerationStructure}}) {
    VPushDescriptor pd(device());
    auto ubo = buffer(MemUsage::UniformBuffer);
    Bindings b;
    b.data[0] = ubo.get();
    try {
      pd.push({}, layout({{0, R::Ubo}, {2, c.cls}}), b);
      ADD_FAILURE() << "class " << int(c.cls) << " was written without a resource";
    } catch (const std::system_error& e) {
      EXPECT_TRUE(graphicsErrc(e, c.want)) << int(c.cls) << ": " << e.what();
    }
    // No pool was taken and nothing was written, not even the valid slot 0: the whole layout is
    // checked before a set is allocated.
    EXPECT_TRUE(pd.pool.empty()) << int(c.cls);
    EXPECT_TRUE(calls.updates.empty()) << int(c.cls);
  }
}

TEST_F(GpuDescriptors, ExhaustedPoolMovesToAFreshPoolOnceThenGivesUp) {
  const auto lay = layout({{0, R::Ubo}});
  struct Case {
    const char* name;
    std::vector<VkResult> results;
    size_t pools;
    enum { Ok, BadAlloc, VideoMemory } outcome;
  };
  // The listed results are handed out one per attempt, and after them the driver answers for real.
  // With a single out-of-pool result the first pool is refused and the second gives the set, hence
  // two pools. With two results both attempts fail and bad_alloc is raised, without a third pool.
  const Case cases[] = {
      {"out of pool memory", {VK_ERROR_OUT_OF_POOL_MEMORY}, 2, Case::Ok},
      {"fragmented", {VK_ERROR_FRAGMENTED_POOL}, 2, Case::Ok},
      {"the fresh pool fails too",
       {VK_ERROR_OUT_OF_POOL_MEMORY, VK_ERROR_FRAGMENTED_POOL},
       2,
       Case::BadAlloc},
      {"other errors are not retried", {VK_ERROR_OUT_OF_DEVICE_MEMORY}, 1, Case::VideoMemory},
  };
  for (auto& c : cases) {
    VPushDescriptor pd(device());
    // The recorder is shared by all the cases, so the attempts of the previous one must go before
    // they are counted again.
    calls.allocations.clear();
    calls.allocateResults.assign(c.results.begin(), c.results.end());
    VkDescriptorSet set = VK_NULL_HANDLE;
    try {
      // Three outcomes are told apart by type: a set, std::bad_alloc when the fresh pool is
      // refused too, and a system_error for a result that a new pool would not cure.
      set = pd.allocSet(lay);
      EXPECT_EQ(c.outcome, Case::Ok) << c.name;
    } catch (const std::bad_alloc&) {
      EXPECT_EQ(c.outcome, Case::BadAlloc) << c.name;
    } catch (const std::system_error& e) {
      EXPECT_EQ(c.outcome, Case::VideoMemory) << c.name;
      EXPECT_TRUE(graphicsErrc(e, GraphicsErrc::OutOfVideoMemory)) << c.name;
    }
    EXPECT_EQ(c.outcome == Case::Ok, set != VK_NULL_HANDLE) << c.name;
    ASSERT_EQ(pd.pool.size(), c.pools) << c.name;
    // One attempt per pool, so the number of pools is also the number of tries: at most two.
    ASSERT_EQ(calls.allocations.size(), c.pools) << c.name;
    // Each attempt went to the pool that was current at the time.
    for (size_t i = 0; i < c.pools; ++i) EXPECT_EQ(calls.allocations[i].pool, pd.pool[i].impl) << c.name;
    // A result left in the queue would mean fewer attempts than the case describes.
    EXPECT_TRUE(calls.allocateResults.empty()) << c.name;
  }
}

TEST_F(GpuDescriptors, ResetReturnsEveryPoolTheCommandBufferTook) {
  VPushDescriptor pd(device());
  // One refusal is enough to make a single allocation take two pools.
  calls.allocateResults = {VK_ERROR_OUT_OF_POOL_MEMORY};
  pd.allocSet(layout({{0, R::Ubo}}));
  ASSERT_EQ(pd.pool.size(), 2u);
  // The handles are copied out first because reset empties the list they are read from.
  const VkDescriptorPool first = pd.pool[0].impl, second = pd.pool[1].impl;
  pd.reset();
  EXPECT_TRUE(pd.pool.empty());
  EXPECT_EQ(device().descPool.cachedPools(), 2u);
  // Pools go back in the order they were taken, which leaves the second on top of the cache for
  // the next request.
  EXPECT_EQ(calls.resetPools, (std::vector<VkDescriptorPool>{first, second}));
  // The next command buffers take them again, without making pools.
  const size_t made = calls.pools.size();
  pd.allocSet(layout({{0, R::Ubo}}));
  EXPECT_EQ(pd.pool.at(0).impl, second);
  EXPECT_EQ(calls.pools.size(), made);
}

TEST_F(GpuDescriptors, TheDriverRunningOutOfSetsOrOfOneTypeMovesToAFreshPool) {
  struct Case {
    const char* name;
    R::LayoutDesc lay;
    size_t sets;
  };
  // Each set uses one descriptor of its type. In the first case the first MaxSets sets fill a pool
  // and the one after them needs another; in the second the descriptor type should run out.
  const Case cases[] = {
      {"more sets than a pool holds", layout({{0, R::Ubo}}), VPoolCache::MaxSets + 1},
      {"more combined image samplers than a pool holds", layout({{0, R::Texture}}), 1025},
  };
  // A driver may hand out sets beyond a pool's size without complaint (lavapipe does); the rule is
  // then covered by the injected answers above.
  std::string unreported;
  for (auto& c : cases) {
    VPushDescriptor pd(device());
    calls.allocations.clear();
    for (size_t i = 0; i < c.sets; ++i) pd.allocSet(c.lay);
    size_t refused = 0;
    // The driver's own results are counted here, since nothing is injected in this test.
    for (auto& a : calls.allocations) refused += a.result == VK_ERROR_OUT_OF_POOL_MEMORY ? 1 : 0;
    if (refused == 0) {
      unreported += std::string(" ") + c.name + ";";
      continue;
    }
    // A single refusal, because the allocation that met it was repeated on the new pool and went
    // through.
    EXPECT_EQ(refused, 1u) << c.name;
    EXPECT_EQ(pd.pool.size(), 2u) << c.name;
  }
  // Skipping waits until after the loop, so a case where the driver did report running out is
  // still checked.
  if (!unreported.empty()) GTEST_SKIP() << "the driver did not report running out:" << unreported;
}

TEST_F(GpuDescriptors, PoolCacheKeepsTwoResetPoolsAndHandsOutTheLastReturnedFirst) {
  auto& cache = device().descPool;
  VkDescriptorPool p[3];
  for (auto& x : p) x = cache.allocPool();
  ASSERT_EQ(calls.pools.size(), 3u);
  // The first two returns are reset and kept. The third finds the cache full and is destroyed,
  // without a reset.
  for (auto& x : p) cache.freePool(x);
  EXPECT_EQ(cache.cachedPools(), 2u);
  EXPECT_EQ(calls.resetPools, (std::vector<VkDescriptorPool>{p[0], p[1]}));
  EXPECT_EQ(calls.destroyedPools, (std::vector<VkDescriptorPool>{p[2]}));
  EXPECT_EQ(cache.allocPool(), p[1]);
  EXPECT_EQ(cache.allocPool(), p[0]);
  // Both kept pools are out again, so this request has to create the fourth one.
  const VkDescriptorPool fresh = cache.allocPool();
  EXPECT_EQ(calls.pools.size(), 4u);
  EXPECT_EQ(calls.pools.back().maxSets, VPoolCache::MaxSets);
  // Without the free-descriptor-set flag a set cannot be returned singly; sets are given back only
  // by resetting or destroying their pool.
  EXPECT_EQ(calls.pools.back().flags, 0u);
  // Acceleration structures take a ninth size where the device has ray queries.
  EXPECT_EQ(calls.pools.back().sizes.size(), device().props.raytracing.rayQuery ? 9u : 8u);
  // Hands back all the pools still held: two refill the cache and the last is destroyed.
  for (auto x : {p[1], p[0], fresh}) cache.freePool(x);
}

// Compares the limits kept by the pool cache with a direct plain query. Both query paths must give
// the same numbers, so the two tests below differ only in the path expected.
void expectDeviceLimits(VDevice& dev, bool props2) {
  EXPECT_EQ(dev.hasDeviceFeatures2, props2);
  VkPhysicalDeviceProperties p{};
  vkGetPhysicalDeviceProperties(dev.physicalDevice, &p);
  // Field by field: the structure has padding, which Mesa 25's lavapipe does not leave zero.
  const VkPhysicalDeviceLimits& got = dev.descPool.limits;
  EXPECT_EQ(got.maxDescriptorSetUniformBuffers, p.limits.maxDescriptorSetUniformBuffers);
  EXPECT_EQ(got.maxDescriptorSetSampledImages, p.limits.maxDescriptorSetSampledImages);
  EXPECT_EQ(got.maxDescriptorSetSamplers, p.limits.maxDescriptorSetSamplers);
  EXPECT_EQ(got.maxDescriptorSetStorageBuffers, p.limits.maxDescriptorSetStorageBuffers);
  EXPECT_EQ(got.maxDescriptorSetStorageImages, p.limits.maxDescriptorSetStorageImages);
  EXPECT_EQ(got.maxBoundDescriptorSets, p.limits.maxBoundDescriptorSets);
  EXPECT_EQ(got.minMemoryMapAlignment, p.limits.minMemoryMapAlignment);
  EXPECT_EQ(got.nonCoherentAtomSize, p.limits.nonCoherentAtomSize);
  // Limits that were zero on both sides would satisfy the comparisons above, so one is checked to
  // be filled in.
  EXPECT_GT(dev.descPool.limits.maxDescriptorSetUniformBuffers, 0u);
}

TEST_F(GpuDescriptors, PoolLimitsComeFromTheExtendedQuery) {
  // The capability mask in force may already withhold Props2, in which case the plain path is the
  // expected one here too.
  expectDeviceLimits(device(), !CapabilityMask::has(CapabilityMask::Props2));
}

TEST_F(GpuDescriptorsNoProps2, PoolLimitsComeFromThePlainQuery) {
  expectDeviceLimits(device(), false);
}

TEST_F(GpuDescriptors, SamplerCacheCreatesEachDescriptionOnceAndTheDefaultNever) {
  auto& cache       = device().allocator.samplerCache();
  const VkSampler d = cache.get(Sampler());
  EXPECT_NE(d, VkSampler(VK_NULL_HANDLE));
  EXPECT_EQ(cache.get(Sampler()), d);
  // The default sampler neither goes through the recorded creation nor takes a cache entry,
  // although its handle is valid and stable.
  EXPECT_EQ(calls.samplersCreated, 0);
  EXPECT_EQ(cache.size(), 0u);

  const VkSampler a = cache.get(Sampler::nearest());
  const VkSampler b = cache.get(Sampler::bilinear(ClampMode::ClampToBorder));
  EXPECT_EQ(calls.samplersCreated, 2);
  EXPECT_NE(a, b);
  EXPECT_NE(a, d);
  EXPECT_EQ(cache.get(Sampler::nearest()), a);
  // The allocator's updateSampler answers from this same cache, so a sampler made through one is
  // found through the other.
  EXPECT_EQ(device().allocator.updateSampler(Sampler::bilinear(ClampMode::ClampToBorder)), b);
  EXPECT_EQ(calls.samplersCreated, 2);
  EXPECT_EQ(cache.size(), 2u);
}

TEST_F(GpuDescriptors, SamplerThatCannotBeMadeIsRaisedAndNotCached) {
  auto& cache          = device().allocator.samplerCache();
  const Sampler asked  = Sampler::trillinear(ClampMode::MirroredRepeat);
  // Only the first creation fails; the queue is then empty and the second request reaches the
  // driver.
  calls.samplerResults = {VK_ERROR_OUT_OF_DEVICE_MEMORY};
  try {
    cache.get(asked);
    ADD_FAILURE() << "a failed sampler was handed out";
  } catch (const std::system_error& e) {
    EXPECT_TRUE(graphicsErrc(e, GraphicsErrc::OutOfVideoMemory)) << e.what();
  }
  // A failed entry left behind would be handed out on the next request instead of a new attempt
  // being made.
  EXPECT_EQ(cache.size(), 0u);
  // Asked again, it is made now.
  EXPECT_NE(cache.get(asked), VkSampler(VK_NULL_HANDLE));
  EXPECT_EQ(cache.size(), 1u);
  // Two creations were tried but one is counted, as the failed one does not add to the total.
  EXPECT_EQ(calls.samplersCreated, 1);
}

}  // namespace

namespace {

TEST_F(GpuDescriptors, BindlessPipelineLayoutsComeFromTheDeviceCache) {
  const R::PushBlock pb           = {R::Fragment, 32};
  const VkDescriptorSetLayout lay = device().setLayouts.findLayout(layout({{0, R::Ubo}}));
  // Called on the real implementation directly, since the device currently points at the recorder.
  const VkPipelineLayout pl       = VDescriptorCalls::vulkan().pipelineLayout(device(), pb, lay);
  EXPECT_NE(pl, VkPipelineLayout(VK_NULL_HANDLE));
  // Looking up the same push block and set layout gives the identical handle, so the layout is
  // shared through the device's cache and not made anew for the caller.
  EXPECT_EQ(pl, device().psoLayouts.findLayout(pb, lay));
}

}  // namespace
