// Bindless sets and descriptor arrays. lavapipe has no descriptor indexing, so their Vulkan objects
// are made up by the fake descriptor calls; the resources in them (textures, buffers, samplers) are
// real ones.
#include "fragmentlayout.h"
#include "gputest.h"

#include <vantor_kit/fakedescriptorcalls.h>

#include <Vantor/exceptions/errors.h>
#include <Vantor/gapi/vulkan/vbindlesscache.h>
#include <Vantor/gapi/vulkan/vbuffer.h>
#include <Vantor/gapi/vulkan/vcapabilitymask.h>
#include <Vantor/gapi/vulkan/vdescriptorarray.h>
#include <Vantor/gapi/vulkan/vdevice.h>
#include <Vantor/gapi/vulkan/vtexture.h>

#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

using namespace Vantor;
using namespace Vantor::Detail;
using R   = ShaderReflection;
using Api = AbstractGraphicsApi;

namespace {

// Compares the whole error code, category included, so an equal number from another category does
// not pass.
bool graphicsErrc(const std::system_error& e, GraphicsErrc c) {
  return e.code() == std::error_code(c);
}

// Redirects the device's descriptor calls to a recording fake while textures, buffers and samplers
// still come from the real allocator. Tests read the recorded pools, layouts, allocations and
// updates to see what the code under test asked for.
struct GpuBindless : GpuTest {
  void SetUp() override {
    GpuTest::SetUp();
    calls.fabricate          = true;
    device().descriptorCalls = &calls;
  }
  void TearDown() override {
    // Every array and resource of the test is gone by now, and the cache with them.
    EXPECT_EQ(device().bindless.size(), 0u);
    // The fake is a member of the fixture, so the device must stop pointing at it before the
    // fixture goes away.
    device().descriptorCalls = &VDescriptorCalls::vulkan();
    GpuTest::TearDown();
  }

  std::unique_ptr<VTexture> texture() {
    return std::make_unique<VTexture>(device().allocator.alloc(4, 4, 0, 1, TextureFormat::RGBA8, false));
  }
  std::unique_ptr<VBuffer> buffer(MemUsage usage) {
    return std::make_unique<VBuffer>(device().allocator.alloc(nullptr, 256, usage, BufferHeap::Device));
  }
  // An array of `n` textures, all null: only its size matters to a set layout.
  std::unique_ptr<VDescriptorArray> emptyArray(size_t n) {
    std::vector<Api::Texture*> tex(n, nullptr);
    return std::make_unique<VDescriptorArray>(device(), tex.data(), n, 0, Sampler());
  }
  // The pool a set was allocated from.
  const vantor_kit::FakeDescriptorCalls::Pool* poolOfSet(size_t allocation) const {
    // Looks the pool up by the position of the allocation in the record; at() throws if no such
    // allocation was made.
    return calls.poolOf(calls.allocations.at(allocation).pool);
  }

  vantor_kit::FakeDescriptorCalls calls;
};

// Masks a capability out of the device, so that the path for devices without null descriptors runs
// even where the driver has them.
struct GpuBindlessNoRobustness : GpuBindless {
  uint32_t extraMask() const override { return CapabilityMask::Robustness2; }
};

// A pipeline layout with an unbounded texture array at 0 and plain bindings after it.
R::LayoutDesc bindlessLayout(std::initializer_list<std::pair<uint32_t, R::Class>> rest) {
  // Slot 0 is overwritten after the helper has filled the rest. A count of 0 together with the
  // runtime bit means unbounded: the size is known when an array is bound.
  R::LayoutDesc d = gapitest::layout(rest);
  d.bindings[0]   = R::Texture;
  d.stage[0]      = R::Fragment;
  d.count[0]      = 0;
  d.runtime       = 1;
  d.array         = 1;
  d.active |= 1;
  return d;
}

// The bit in array tells the cache that slot 0 holds a descriptor array and not a single texture.
Bindings withArray(VDescriptorArray& arr) {
  Bindings b;
  b.data[0] = &arr;
  b.array   = 1;
  return b;
}

// The lookups in these tests share this block, so differing pipeline layouts come from the
// bindings.
constexpr R::PushBlock kPush = {R::Fragment, 16};

TEST_F(GpuBindless, DescriptorArraysTakeTheirClassCapacityAndElements) {
  auto t0 = texture(), t1 = texture();
  auto b0 = buffer(MemUsage::StorageBuffer);
  std::vector<Api::Texture*> tex(10, nullptr);
  tex[0] = t0.get();
  tex[3] = t1.get();
  std::vector<Api::Buffer*> buf(10, nullptr);
  buf[1]              = b0.get();
  const Sampler smp   = Sampler::nearest();
  // Asks for the same sampler description the array will use, so the handle found in its
  // descriptors can be compared with this one.
  const VkSampler vks = device().allocator.updateSampler(smp);

  struct Case {
    const char* name;
    // Captureless lambdas fit one function pointer type, which lets a single table cover three
    // constructors with different parameters.
    std::unique_ptr<VDescriptorArray> (*make)(VDevice&, Api::Texture**, Api::Buffer**, const Sampler&);
    R::Class cls;
    VkDescriptorType type;
  };
  const Case cases[] = {
      {"textures with a sampler",
       [](VDevice& d, Api::Texture** t, Api::Buffer**, const Sampler& s) {
         return std::make_unique<VDescriptorArray>(d, t, 10, 0, s);
       },
       R::Texture, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER},
      {"textures without a sampler",
       [](VDevice& d, Api::Texture** t, Api::Buffer**, const Sampler&) {
         return std::make_unique<VDescriptorArray>(d, t, 10, 0);
       },
       R::Image, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE},
      {"storage buffers",
       [](VDevice& d, Api::Texture**, Api::Buffer** b, const Sampler&) {
         return std::make_unique<VDescriptorArray>(d, b, 10);
       },
       R::SsboRW, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER},
  };
  for (auto& c : cases) {
    calls.updates.clear();
    calls.allocations.clear();
    // The pools are not cleared like the other records, so the new one is recognised by the growth
    // of the list.
    const size_t poolsBefore = calls.pools.size();
    auto arr                 = c.make(device(), tex.data(), buf.data(), smp);
    EXPECT_EQ(arr->size(), 10u) << c.name;

    // The capacity is the device's rounding; only the elements given are written.
    ASSERT_EQ(calls.pools.size(), poolsBefore + 1) << c.name;
    const auto& pool = calls.pools.back();
    EXPECT_EQ(pool.maxSets, 1u) << c.name;
    EXPECT_EQ(pool.flags, VkDescriptorPoolCreateFlags(VK_DESCRIPTOR_POOL_CREATE_UPDATE_AFTER_BIND_BIT))
        << c.name;
    ASSERT_EQ(pool.sizes.size(), 1u) << c.name;
    EXPECT_EQ(pool.sizes[0].type, c.type) << c.name;
    // Ten elements are rounded up to the first step of 64, and the layout below must state the
    // same number, while the write covers just the ten.
    EXPECT_EQ(pool.sizes[0].descriptorCount, 64u) << c.name;

    const auto& lay = calls.setLayouts.back();
    EXPECT_EQ(lay.bindings[0], c.cls) << c.name;
    EXPECT_EQ(lay.count[0], 64u) << c.name;
    // The masks are combined, so the check fails if bit 0 is absent from one of the three.
    EXPECT_EQ(lay.runtime & lay.array & lay.active & 1u, 1u) << c.name;

    ASSERT_EQ(calls.allocations.size(), 1u) << c.name;
    EXPECT_EQ(calls.allocations[0].pool, pool.handle) << c.name;
    ASSERT_EQ(calls.updates.size(), 1u) << c.name;
    ASSERT_EQ(calls.updates[0].writes.size(), 1u) << c.name;
    const auto& w = calls.updates[0].writes[0];
    EXPECT_EQ(w.wx.dstSet, arr->set()) << c.name;
    EXPECT_EQ(w.wx.dstBinding, 0u) << c.name;
    EXPECT_EQ(w.wx.dstArrayElement, 0u) << c.name;
    EXPECT_EQ(w.wx.descriptorCount, 10u) << c.name;
    EXPECT_EQ(w.wx.descriptorType, c.type) << c.name;

    // Buffer descriptors are checked here and the loop moves on, because the rest of the body
    // reads the image descriptors of the two texture cases.
    if (c.cls == R::SsboRW) {
      ASSERT_EQ(w.buffer.size(), 10u) << c.name;
      EXPECT_EQ(w.buffer[1].buffer, b0->impl) << c.name;
      // A null element: a null descriptor where the device has them.
      EXPECT_EQ(w.buffer[0].buffer,
                device().props.hasRobustness2 ? VkBuffer(VK_NULL_HANDLE) : device().dummySsbo().impl)
          << c.name;
      EXPECT_EQ(arr->nonUniqId, b0->nonUniqId) << c.name;
      continue;
    }
    ASSERT_EQ(w.image.size(), 10u) << c.name;
    const VkSampler want = c.cls == R::Texture ? vks : VK_NULL_HANDLE;
    EXPECT_EQ(w.image[0].imageView, t0->imgView) << c.name;
    EXPECT_EQ(w.image[3].imageView, t1->imgView) << c.name;
    EXPECT_EQ(w.image[0].imageLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL) << c.name;
    EXPECT_EQ(w.image[0].sampler, want) << c.name;
    // A null element: no view, no layout, but the sampler of the array.
    EXPECT_EQ(w.image[1].imageView, VkImageView(VK_NULL_HANDLE)) << c.name;
    EXPECT_EQ(w.image[1].imageLayout, VK_IMAGE_LAYOUT_UNDEFINED) << c.name;
    EXPECT_EQ(w.image[1].sampler, want) << c.name;
    // The array's id joins the ids of its elements, and the null elements add nothing. Through it
    // the cache can tell that a resource is used inside an array.
    EXPECT_EQ(arr->nonUniqId, t0->nonUniqId | t1->nonUniqId) << c.name;

    // Copies the handle, then drops the array: the pool belongs to it and must be destroyed with
    // it.
    const VkDescriptorPool own = pool.handle;
    arr.reset();
    EXPECT_TRUE(calls.isDestroyed(own)) << c.name;
  }
}

TEST_F(GpuBindlessNoRobustness, NullStorageBufferElementIsTheDummyBuffer) {
  ASSERT_FALSE(device().props.hasRobustness2);
  std::vector<Api::Buffer*> buf(3, nullptr);
  VDescriptorArray arr(device(), buf.data(), 3);
  ASSERT_EQ(calls.updates.size(), 1u);
  const auto& w = calls.updates[0].writes.at(0);
  ASSERT_EQ(w.buffer.size(), 3u);
  for (auto& b : w.buffer) {
    EXPECT_EQ(b.buffer, device().dummySsbo().impl);
    EXPECT_EQ(b.range, VK_WHOLE_SIZE);
  }
  // The dummy buffer stands in for missing elements but is not counted as a resource of the array,
  // so the id stays empty.
  EXPECT_EQ(arr.nonUniqId, I_None);
}

TEST_F(GpuBindless, UnboundedArraysGetLayoutsOfTheSizeBoundAndSetsAreCopiedOnce) {
  auto a100      = emptyArray(100);
  auto a300      = emptyArray(300);
  auto ubo       = buffer(MemUsage::UniformBuffer);
  const auto lay = bindlessLayout({{1, R::Ubo}});
  Bindings b100  = withArray(*a100);
  b100.data[1]   = ubo.get();
  Bindings b300  = withArray(*a300);
  b300.data[1]   = ubo.get();

  auto& cache = device().bindless;
  // Building the two arrays has recorded updates and allocations of its own. With the records
  // cleared, index 0 below belongs to the first lookup.
  calls.updates.clear();
  calls.allocations.clear();
  const auto i100 = cache.inst(kPush, lay, b100);
  const auto i300 = cache.inst(kPush, lay, b300);
  // Both lookups use the same pipeline description, but its unbounded binding takes the size of
  // the bound array. That gives set layouts for 100 and for 300 textures, and with them separate
  // pipeline layouts and sets.
  EXPECT_NE(i100.dLay, i300.dLay);
  EXPECT_NE(i100.pLay, i300.pLay);
  EXPECT_NE(i100.set, i300.set);
  EXPECT_EQ(calls.layoutOf(i100.dLay).count[0], 100u);
  EXPECT_EQ(calls.layoutOf(i300.dLay).count[0], 300u);
  EXPECT_EQ(cache.size(), 2u);

  // One update per set: the array copied, the buffer written.
  ASSERT_EQ(calls.updates.size(), 2u);
  const auto& u = calls.updates[0];
  ASSERT_EQ(u.copies.size(), 1u);
  EXPECT_EQ(u.copies[0].srcSet, a100->set());
  EXPECT_EQ(u.copies[0].srcBinding, 0u);
  EXPECT_EQ(u.copies[0].dstSet, i100.set);
  EXPECT_EQ(u.copies[0].dstBinding, 0u);
  // The size of the bound array, not the rounded capacity its own pool was made with.
  EXPECT_EQ(u.copies[0].descriptorCount, 100u);
  ASSERT_EQ(u.writes.size(), 1u);
  EXPECT_EQ(u.writes[0].wx.dstSet, i100.set);
  EXPECT_EQ(u.writes[0].wx.dstBinding, 1u);
  EXPECT_EQ(u.writes[0].buffer.at(0).buffer, ubo->impl);
  EXPECT_EQ(calls.updates[1].copies.at(0).descriptorCount, 300u);

  // The set's own pool has room for what its layout holds, and nothing more.
  const auto* pool = poolOfSet(0);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->maxSets, 1u);
  EXPECT_EQ(pool->flags, VkDescriptorPoolCreateFlags(VK_DESCRIPTOR_POOL_CREATE_UPDATE_AFTER_BIND_BIT));
  // One entry for the 100 textures and one for the uniform buffer.
  ASSERT_EQ(pool->sizes.size(), 2u);
  EXPECT_EQ(pool->sizes[0].descriptorCount, 100u);
  EXPECT_EQ(pool->sizes[1].type, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);

  // An empty array copies nothing; the rest is still written.
  auto none        = emptyArray(0);
  Bindings bNone   = withArray(*none);
  bNone.data[1]    = ubo.get();
  const auto iNone = cache.inst(kPush, lay, bNone);
  EXPECT_NE(iNone.set, VkDescriptorSet(VK_NULL_HANDLE));
  // Just one update more than before: creating the empty array recorded none, and the lookup
  // recorded its own.
  ASSERT_EQ(calls.updates.size(), 3u);
  EXPECT_TRUE(calls.updates[2].copies.empty());
  EXPECT_EQ(calls.updates[2].writes.size(), 1u);
  // Destroying the array removes its set from the cache, and dropping the last record restores the
  // count of two updates that the checks below rely on.
  none.reset();
  calls.updates.pop_back();

  // Drawing again with the same bindings writes nothing.
  const auto again = cache.inst(kPush, lay, b100);
  EXPECT_EQ(again.set, i100.set);
  EXPECT_EQ(again.pLay, i100.pLay);
  EXPECT_EQ(calls.updates.size(), 2u);
  EXPECT_EQ(cache.size(), 2u);
}

TEST_F(GpuBindless, ADifferentResourceSamplerOrSwizzleMakesAnotherSet) {
  auto arr       = emptyArray(8);
  auto t1        = texture();
  auto t2        = texture();
  const auto lay = bindlessLayout({{1, R::Texture}});
  Bindings base  = withArray(*arr);
  base.data[1]   = t1.get();

  auto& cache     = device().bindless;
  const auto i0   = cache.inst(kPush, lay, base);
  // Each variant changes one property of binding 1, so an extra set can be traced to the texture,
  // the sampler or the swizzle.
  Bindings tex    = base;
  tex.data[1]     = t2.get();
  Bindings smp    = base;
  smp.smp[1]      = Sampler::nearest();
  Bindings swz    = base;
  swz.map[1].r    = ComponentSwizzle::A;
  const auto iTex = cache.inst(kPush, lay, tex);
  const auto iSmp = cache.inst(kPush, lay, smp);
  const auto iSwz = cache.inst(kPush, lay, swz);
  EXPECT_EQ(cache.size(), 4u);
  for (auto s : {iTex.set, iSmp.set, iSwz.set}) EXPECT_NE(s, i0.set);
  // The set layout depends on the binding classes and the array size, which are unchanged, so it
  // is shared although the sets differ.
  EXPECT_EQ(iTex.dLay, i0.dLay);
  // The swizzled set reads through a view of its own.
  EXPECT_EQ(calls.updates.back().writes.at(0).image.at(0).imageView, t1->view(swz.map[1], 0, false));
  EXPECT_NE(t1->view(swz.map[1], 0, false), t1->imgView);
  EXPECT_EQ(cache.inst(kPush, lay, tex).set, iTex.set);
}

TEST_F(GpuBindless, DestroyedResourcesTakeTheirSetsWithThem) {
  auto arr       = emptyArray(8);
  auto t1        = texture();
  auto t2        = texture();
  auto ubo       = buffer(MemUsage::UniformBuffer);
  const auto lay = bindlessLayout({{1, R::Texture}, {2, R::Ubo}});
  auto& cache    = device().bindless;

  // The four sets overlap on purpose: s1 and s2 use t1, s3 and s4 use t2, s4 alone uses the
  // buffer, and all use the array. Binding 2 stays empty in the first three, which the lookup
  // accepts for a buffer.
  Bindings s1 = withArray(*arr);
  s1.data[1]  = t1.get();
  Bindings s2 = s1;
  s2.smp[1]   = Sampler::nearest();
  Bindings s3 = withArray(*arr);
  s3.data[1]  = t2.get();
  Bindings s4 = s3;
  s4.data[2]  = ubo.get();
  std::vector<VkDescriptorPool> pools;
  for (auto* b : {&s1, &s2, &s3, &s4}) {
    cache.inst(kPush, lay, *b);
    // Each lookup makes a new set, so the last allocation is its own and pools[i] belongs to the
    // i-th bindings.
    pools.push_back(calls.allocations.back().pool);
  }
  ASSERT_EQ(cache.size(), 4u);

  t1.reset();
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_TRUE(calls.isDestroyed(pools[0]));
  EXPECT_TRUE(calls.isDestroyed(pools[1]));
  EXPECT_FALSE(calls.isDestroyed(pools[2]));
  EXPECT_FALSE(calls.isDestroyed(pools[3]));
  // The survivors are still found.
  const size_t made = calls.pools.size();
  cache.inst(kPush, lay, s3);
  // An unchanged number of pools shows that the set was found and not built again.
  EXPECT_EQ(calls.pools.size(), made);

  // Takes s4 along and leaves s3, which has the same texture and array but no buffer.
  ubo.reset();
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_TRUE(calls.isDestroyed(pools[3]));
  arr.reset();
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_TRUE(calls.isDestroyed(pools[2]));
}

TEST_F(GpuBindless, RefusedLookupsLeaveTheCacheAsItWas) {
  auto arr   = emptyArray(10);
  auto tex   = texture();
  auto& c    = device().bindless;
  // Binding 0 is unbounded and binding 1 has a fixed size, so both ways of binding a wrong array
  // can be tried on one layout.
  auto fixed = bindlessLayout({{1, R::Texture}});
  // Binding 1 is a fixed array of four.
  fixed.count[1] = 4;
  fixed.array |= 1u << 1;

  struct Case {
    const char* name;
    Bindings b;
    // Results the fake returns for the set allocations of this row; an empty list lets them
    // succeed.
    std::vector<VkResult> allocate;
    enum { BadAlloc, Uniform, Texture } want;
    // Tells how far the lookup gets. Wrong arrays are refused before a pool exists; a refused
    // allocation or a missing texture is noticed afterwards, and then the pool has to be destroyed
    // again.
    bool poolMade;
  };
  Bindings ok = withArray(*arr);
  ok.data[1]  = tex.get();
  Bindings noArray;  // the unbounded binding holds nothing
  noArray.data[1]    = tex.get();
  Bindings notMarked = ok;  // a texture where the array should be
  notMarked.data[0]  = tex.get();
  notMarked.array    = 0;
  Bindings tooLarge  = ok;  // ten elements into a binding of four
  tooLarge.data[1]   = arr.get();
  tooLarge.array |= 1u << 1;
  Bindings unbound = withArray(*arr);  // the plain texture binding holds nothing

  const Case cases[] = {
      {"the driver refuses the set", ok, {VK_ERROR_OUT_OF_POOL_MEMORY}, Case::BadAlloc, true},
      {"no array at an unbounded binding", noArray, {}, Case::Uniform, false},
      {"a texture at an unbounded binding", notMarked, {}, Case::Uniform, false},
      {"an array larger than its binding", tooLarge, {}, Case::Uniform, false},
      {"nothing bound at an image binding", unbound, {}, Case::Texture, true},
  };
  for (auto& k : cases) {
    // Replaces the whole queue, so a result left over from an earlier row cannot affect this one.
    calls.allocateResults.assign(k.allocate.begin(), k.allocate.end());
    const size_t pools = calls.pools.size();
    try {
      c.inst(kPush, fixed, k.b);
      ADD_FAILURE() << k.name << ": a set was made";
    } catch (const std::bad_alloc&) {
      EXPECT_EQ(k.want, Case::BadAlloc) << k.name;
    } catch (const std::system_error& e) {
      EXPECT_TRUE(graphicsErrc(
          e, k.want == Case::Uniform ? GraphicsErrc::InvalidUniformBuffer : GraphicsErrc::InvalidTexture))
          << k.name << ": " << e.what();
    }
    // A failed lookup must not leave an entry behind, or a later lookup could find a set that was
    // not completed.
    EXPECT_EQ(c.size(), 0u) << k.name;
    EXPECT_EQ(calls.pools.size(), pools + (k.poolMade ? 1 : 0)) << k.name;
    if (k.poolMade) {
      EXPECT_TRUE(calls.isDestroyed(calls.pools.back().handle)) << k.name;
    }
  }
  // Nothing stuck: the same lookup succeeds now.
  EXPECT_NE(c.inst(kPush, fixed, ok).set, VkDescriptorSet(VK_NULL_HANDLE));
  EXPECT_EQ(c.size(), 1u);
}

TEST_F(GpuBindless, DevicesWithoutNonUniformIndexingRefuseDescriptorArrays) {
  if (device().props.descriptors.nonUniformIndexing)
    GTEST_SKIP() << "the device has descriptor indexing (Mesa 22's lavapipe has none)";
  auto tex                = texture();
  auto buf                = buffer(MemUsage::StorageBuffer);
  // The lists hold real resources, so the refusal can only come from the missing capability and
  // not from a null element.
  Api::Texture* texList[] = {tex.get()};
  Api::Buffer* bufList[]  = {buf.get()};
  using Make              = void (*)(Api&, Api::Device*, Api::Texture**, Api::Buffer**);
  // One entry for each overload: textures alone, textures with a sampler, and storage buffers. The
  // delete runs just when a creation wrongly succeeds, so that case does not leak.
  const Make overloads[]  = {
       [](Api& a, Api::Device* d, Api::Texture** t, Api::Buffer**) { delete a.createDescriptors(d, t, 1, 0); },
       [](Api& a, Api::Device* d, Api::Texture** t, Api::Buffer**) {
        delete a.createDescriptors(d, t, 1, 0, Sampler());
      },
       [](Api& a, Api::Device* d, Api::Texture**, Api::Buffer** b) { delete a.createDescriptors(d, b, 1); },
  };
  for (auto make : overloads) {
    try {
      make(api(), &device(), texList, bufList);
      ADD_FAILURE() << "a descriptor array was made";
    } catch (const std::system_error& e) {
      EXPECT_TRUE(graphicsErrc(e, GraphicsErrc::UnsupportedExtension)) << e.what();
      // The message has to name the missing capability, as the error code alone does not say which
      // one it was.
      EXPECT_NE(std::string(e.what()).find("nonUniformIndexing"), std::string::npos) << e.what();
    }
  }
  // The refusal comes before the first descriptor pool is requested.
  EXPECT_TRUE(calls.pools.empty());
}

}  // namespace
