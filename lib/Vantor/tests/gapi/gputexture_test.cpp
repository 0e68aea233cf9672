/*
 * Exercises texture views, texture and buffer moves, and buffer addresses on a live Vulkan device.
 * Textures and buffers come straight from the device's allocator; the view tests then look at the
 * texture's extViews list to tell a request that made a new view from one that was served by an
 * existing view. The move tests compare raw handles before and after. The objects are locals of
 * the test bodies, so they are destroyed before TearDown shuts the device down and looks at the
 * validation errors.
 */
#include "gputest.h"

#include <Vantor/gapi/vulkan/vbuffer.h>
#include <Vantor/gapi/vulkan/vtexture.h>

#include <thread>
#include <utility>
#include <vector>

using namespace Vantor;
using namespace Vantor::Detail;
using Api = AbstractGraphicsApi;

namespace {

const ComponentMapping kIdentity;
// Only red is rerouted, which is already enough to rule out the default view.
const ComponentMapping kRedFromAlpha{ComponentSwizzle::A, ComponentSwizzle::G, ComponentSwizzle::B,
                                     ComponentSwizzle::A};

struct GpuTextureViews : GpuTest {
  // An 8x8 image has at most four levels (8, 4, 2, 1), so callers must not ask for more than 4.
  VTexture texture(uint32_t mips, TextureFormat f = TextureFormat::RGBA8) {
    return device().allocator.alloc(8, 8, 0, mips, f, false);
  }
};

TEST_F(GpuTextureViews, DefaultViewServesWhatItCovers) {
  auto one = texture(1);
  // With a single level even the out-of-range mip 3 ends up at the default view, as do mip 0 and
  // AllMips.
  for (uint32_t mip : {0u, 3u, Api::AllMips}) EXPECT_EQ(one.view(kIdentity, mip, false), one.imgView) << mip;
  EXPECT_EQ(one.fboView(0), one.imgView);
  EXPECT_TRUE(one.extViews.empty());

  auto three = texture(3);
  EXPECT_EQ(three.view(kIdentity, Api::AllMips, false), three.imgView);
  // With three levels the default view spans all of them, so a single level needs a view of its
  // own, and fboView(0) shares that one.
  const VkImageView mip0 = three.view(kIdentity, 0, false);
  EXPECT_NE(mip0, three.imgView);
  EXPECT_EQ(three.view(kIdentity, 0, false), mip0);
  EXPECT_EQ(three.fboView(0), mip0);
  const VkImageView mip1 = three.fboView(1);
  EXPECT_NE(mip1, mip0);
  ASSERT_EQ(three.extViews.size(), 2u);
  EXPECT_EQ(three.extViews[1].mip, 1u);

  // A swizzle needs its own view, on one level as on all of them.
  const VkImageView swz = one.view(kRedFromAlpha, Api::AllMips, false);
  EXPECT_NE(swz, one.imgView);
  EXPECT_EQ(one.view(kRedFromAlpha, Api::AllMips, false), swz);
  // Mip 0 and AllMips show the same texels on this image, yet with a swizzle they are kept as two
  // views.
  EXPECT_NE(one.view(kRedFromAlpha, 0, false), swz);
  EXPECT_EQ(one.extViews.size(), 2u);
}

TEST_F(GpuTextureViews, DepthViewsTakeTheDepthAspect) {
  // A colour aspect on a depth image is a validation error, which fails the test.
  for (auto f : {TextureFormat::Depth16, TextureFormat::Depth32F, TextureFormat::Depth24S8}) {
    if (!device().props.hasDepthFormat(f)) continue;
    auto d = texture(2, f);
    // Two levels are needed here: with one, fboView would return imgView and no further view would
    // be made.
    EXPECT_NE(d.fboView(0), d.imgView) << formatName(f);
    EXPECT_NE(d.view(kIdentity, 1, false), VkImageView(VK_NULL_HANDLE));
  }
}

TEST_F(GpuTextureViews, ConcurrentRequestsGetOneView) {
  auto tex = texture(4);
  std::vector<VkImageView> got(8);
  std::vector<std::thread> threads;
  // Each thread writes its own element, so only the lookup inside the texture is contended.
  for (size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&, i] { got[i] = tex.view(kRedFromAlpha, 2, false); });
  for (auto& t : threads) t.join();
  for (auto v : got) EXPECT_EQ(v, got[0]);
  // A single entry shows that no thread added a duplicate.
  EXPECT_EQ(tex.extViews.size(), 1u);
}

TEST_F(GpuTextureViews, MovesHandEverythingOver) {
  auto src             = texture(2);
  // Differs from the false expected of the moved-from texture, so the check can see the flag move.
  src.isFilterable     = true;
  const VkImage image  = src.impl;
  const VkImageView v  = src.imgView;
  // Puts an entry into extViews, so that there is a list to hand over.
  const VkImageView m0 = src.fboView(0);
  VTexture dst(std::move(src));
  EXPECT_EQ(dst.impl, image);
  EXPECT_EQ(dst.imgView, v);
  EXPECT_EQ(dst.mipCnt, 2u);
  EXPECT_TRUE(dst.isFilterable);
  EXPECT_EQ(dst.fboView(0), m0);
  EXPECT_EQ(src.impl, VkImage(VK_NULL_HANDLE));
  EXPECT_EQ(src.imgView, VkImageView(VK_NULL_HANDLE));
  EXPECT_EQ(src.alloc, nullptr);
  EXPECT_EQ(src.page.page, nullptr);
  EXPECT_EQ(src.mipCnt, 1u);
  EXPECT_FALSE(src.isFilterable);
  EXPECT_TRUE(src.extViews.empty());
  // Both die at the end: the views and the image go once, validation stays silent.
}

TEST_F(GpuTextureViews, BufferMovesTakeOverTheMemoryNotTheCount) {
  auto a              = device().allocator.alloc(nullptr, 16, MemUsage::Transfer, BufferHeap::Upload);
  const uint32_t word = 0xC0FFEE11u;
  a.update(&word, 4, 4);
  // The count stays with the object and not with the memory, so the new owner has to start from 0.
  a.counter             = 3;
  const VkBuffer handle = a.impl;
  VBuffer b(std::move(a));
  EXPECT_EQ(b.impl, handle);
  EXPECT_EQ(b.counter.load(), 0u);
  EXPECT_EQ(a.impl, VkBuffer(VK_NULL_HANDLE));
  EXPECT_EQ(a.alloc, nullptr);
  EXPECT_EQ(a.page.page, nullptr);
  // Taken back by hand, as nobody will release the three references set above.
  a.counter    = 0;
  uint32_t out = 0;
  b.read(&out, 4, 4);
  EXPECT_EQ(out, word);

  auto c              = device().allocator.alloc(nullptr, 8, MemUsage::Transfer, BufferHeap::Upload);
  const VkBuffer cbuf = c.impl;
  c                   = std::move(b);
  EXPECT_EQ(c.impl, handle);
  // Move assignment swaps: b is left with the buffer that c had and frees it at the end.
  EXPECT_EQ(b.impl, cbuf);
  c.read(&out, 4, 4);
  EXPECT_EQ(out, word);
}

}  // namespace

namespace {

using GpuBufferAddress = GpuTest;

TEST_F(GpuBufferAddress, BuffersHaveDistinctAddressesWhereAddressesAreOn) {
  // Needs both the device property and the loaded function.
  if (!device().props.hasDeviceAddress || device().vkGetBufferDeviceAddress == nullptr)
    GTEST_SKIP() << "no buffer device addresses";
  auto a = device().allocator.alloc(nullptr, 256, MemUsage::StorageBuffer, BufferHeap::Device);
  auto b = device().allocator.alloc(nullptr, 256, MemUsage::StorageBuffer, BufferHeap::Device);
  const VkDeviceAddress aa = a.toDeviceAddress(device());
  const VkDeviceAddress ba = b.toDeviceAddress(device());
  EXPECT_NE(aa, 0u);
  EXPECT_NE(ba, 0u);
  // Two live buffers never overlap.
  EXPECT_TRUE(aa + 256 <= ba || ba + 256 <= aa) << aa << " " << ba;
}

}  // namespace
