/*
 * Exercises the cache that maps a set of attachments to a framebuffer and a render pass. Textures
 * come from the API, RenderingPass turns their views into the rendering info and the formats that
 * find takes, and the counts of cached framebuffers and render passes show what was built, reused
 * or dropped. Destroying a texture evicts the framebuffers made from its views but leaves the
 * render passes. Further cases inject build failures, race several threads on one key, and check
 * that with dynamic rendering a destroyed texture does not touch the map.
 */
#include "gputest.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/gapi/vulkan/vcapabilitymask.h>
#include <Vantor/gapi/vulkan/vframebuffermap.h>
#include <Vantor/gapi/vulkan/vtexture.h>
#include <vantor_kit/renderingpass.h>

#include <system_error>
#include <thread>
#include <vector>

using namespace Vantor;
using namespace Vantor::Detail;
using vantor_kit::RenderingPass;
using Api = AbstractGraphicsApi;

namespace {

constexpr auto kLoad  = VK_ATTACHMENT_LOAD_OP_LOAD;
constexpr auto kClear = VK_ATTACHMENT_LOAD_OP_CLEAR;

// Passes as a device without dynamic rendering records them.
struct GpuFramebufferMap : GpuTest {
  uint32_t extraMask() const override { return CapabilityMask::DynRendering; }

  Api::PTexture target(uint32_t w, uint32_t h, TextureFormat f = TextureFormat::RGBA8, uint32_t mips = 1) {
    return api().createTexture(&device(), w, h, mips, f);
  }
  // The cast is unchecked, so the handle must be non-null and come from this Vulkan API.
  static VTexture& tex(Api::PTexture& p) { return static_cast<VTexture&>(*p); }
  VFramebufferMap& map() { return device().fboMap; }
};

TEST_F(GpuFramebufferMap, SamePassIsFoundAgainAndLoadOpsSplitPasses) {
  ASSERT_FALSE(device().props.hasDynRendering);
  auto colour = target(16, 16);
  auto depth  = target(16, 16, TextureFormat::Depth16);

  // clear and clearAgain describe the same pass, load differs from them only in its load
  // operations, and depthOnly has one attachment fewer. Four lookups therefore leave three
  // framebuffers and three render passes.
  RenderingPass clear(16, 16), clearAgain(16, 16), load(16, 16), depthOnly(16, 16);
  clear.colour(tex(colour), kClear).depth(tex(depth), kClear);
  clearAgain.colour(tex(colour), kClear).depth(tex(depth), kClear);
  load.colour(tex(colour), kLoad).depth(tex(depth), kLoad);
  depthOnly.depth(tex(depth), kClear);

  auto a = map().find(clear.info(), clear.formats());
  auto b = map().find(clearAgain.info(), clearAgain.formats());
  auto c = map().find(load.info(), load.formats());
  auto d = map().find(depthOnly.info(), depthOnly.formats());
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_NE(a->fbo, c->fbo);
  EXPECT_NE(a->pass, c->pass);
  EXPECT_NE(a->pass->pass, c->pass->pass);
  EXPECT_EQ(a->descSize, 2u);
  EXPECT_EQ(d->descSize, 1u);
  EXPECT_EQ(d->pass->desc.numAttachments, 1u);
  // Asking for the render pass alone finds the one made for c, so the counts below stay at three.
  EXPECT_EQ(map().findRenderpass(load.info(), load.formats()), c->pass);
  EXPECT_EQ(map().framebufferCount(), 3u);
  EXPECT_EQ(map().renderPassCount(), 3u);
}

TEST_F(GpuFramebufferMap, DestroyedTargetsTakeTheirFramebuffersAlong) {
  auto keep = target(8, 8);
  auto gone = target(8, 8, TextureFormat::RGBA8, 2);
  // One level: its render-target view is the default view.
  auto single = target(8, 8);
  // This makes sure that the case covers a framebuffer built on the default view, not only on the
  // extra views.
  ASSERT_EQ(tex(single).fboView(0), tex(single).imgView);
  // level1 is 4x4 because mip 1 of an 8x8 texture has half its size.
  RenderingPass kept(8, 8), level0(8, 8), level1(4, 4), both(8, 8), alone(8, 8);
  kept.colour(tex(keep), kClear);
  // Mip 0 of a texture with two levels is an extra view, as is mip 1.
  level0.colour(tex(gone), kClear, VK_ATTACHMENT_STORE_OP_STORE, 0);
  level1.colour(tex(gone), kClear, VK_ATTACHMENT_STORE_OP_STORE, 1);
  both.colour(tex(keep), kLoad).colour(tex(gone), kLoad);
  alone.colour(tex(single), kLoad);
  for (RenderingPass* p : {&kept, &level0, &level1, &both, &alone}) map().find(p->info(), p->formats());
  ASSERT_EQ(map().framebufferCount(), 5u);
  // The number is kept because render passes do not depend on views: it must be the same after the
  // framebuffers have gone.
  const size_t passes = map().renderPassCount();

  // Dropping the last handle destroys the texture, which takes the framebuffer of alone with it:
  // five become four.
  single = Api::PTexture();
  EXPECT_EQ(map().framebufferCount(), 4u);

  // A view that no framebuffer uses changes nothing.
  auto unused = target(8, 8);
  tex(unused).view(
      ComponentMapping{ComponentSwizzle::A, ComponentSwizzle::A, ComponentSwizzle::A, ComponentSwizzle::A},
      Api::AllMips, false);
  unused = Api::PTexture();
  EXPECT_EQ(map().framebufferCount(), 4u);
  // A null view must match no entry.
  map().notifyDestroy(VkImageView(VK_NULL_HANDLE));
  EXPECT_EQ(map().framebufferCount(), 4u);

  // Three framebuffers use a view of this texture: level0, level1 and both. Four minus three
  // leaves the one of kept, so one lost attachment is enough to evict a framebuffer that also uses
  // a living texture.
  gone = Api::PTexture();
  EXPECT_EQ(map().framebufferCount(), 1u);
  EXPECT_EQ(map().renderPassCount(), passes);

  // A new target, whatever view handle it gets, gets a framebuffer of its own.
  auto fresh = target(8, 8, TextureFormat::RGBA8, 2);
  RenderingPass again(8, 8);
  again.colour(tex(fresh), kClear, VK_ATTACHMENT_STORE_OP_STORE, 0);
  auto f = map().find(again.info(), again.formats());
  EXPECT_NE(f->fbo, VkFramebuffer(VK_NULL_HANDLE));
  EXPECT_EQ(map().framebufferCount(), 2u);
  // The pass has the format and operations of level0, so its render pass is reused and only the
  // framebuffer is new.
  EXPECT_EQ(map().renderPassCount(), passes);
}

TEST_F(GpuFramebufferMap, FailedBuildLeavesNoEntry) {
  auto colour = target(8, 8);
  RenderingPass pass(8, 8);
  pass.colour(tex(colour), kClear);
  // Each case says how many builds of either kind are to fail and how many render passes must be
  // cached afterwards. With {1, 0, 0} the render pass itself fails and nothing stays; with {0, 1,
  // 1} it is built first and remains when the framebuffer fails.
  struct Case {
    uint32_t rpFailures, fbFailures;
    size_t passesAfter;
  };
  // A failed framebuffer keeps the render pass it found: that one is whole.
  for (Case c : {Case{1, 0, 0}, Case{0, 1, 1}}) {
    map().faults.renderPassFailures  = c.rpFailures;
    map().faults.framebufferFailures = c.fbFailures;
    try {
      map().find(pass.info(), pass.formats());
      ADD_FAILURE() << "the injected failure passes on";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), make_error_code(GraphicsErrc::OutOfVideoMemory));
    }
    EXPECT_EQ(map().framebufferCount(), 0u);
    EXPECT_EQ(map().renderPassCount(), c.passesAfter);
  }
  // The injected failures are used up by now, so the same request succeeds. It takes the render
  // pass left by the second case, which is why the count is still one.
  auto f = map().find(pass.info(), pass.formats());
  EXPECT_NE(f->fbo, VkFramebuffer(VK_NULL_HANDLE));
  EXPECT_NE(f->pass->pass, VkRenderPass(VK_NULL_HANDLE));
  EXPECT_EQ(map().framebufferCount(), 1u);
  EXPECT_EQ(map().renderPassCount(), 1u);
}

TEST_F(GpuFramebufferMap, ConcurrentFindsMakeOneFramebuffer) {
  auto colour = target(8, 8);
  auto depth  = target(8, 8, TextureFormat::Depth16);
  // The vector has its full size before the threads start and each thread writes only its own
  // slot, so the results need no lock.
  std::vector<std::shared_ptr<VFramebufferMap::Fbo>> got(6);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&, i] {
      RenderingPass pass(8, 8);
      pass.colour(tex(colour), kClear).depth(tex(depth), kClear);
      got[i] = map().find(pass.info(), pass.formats());
    });
  for (auto& t : threads) t.join();
  // Comparing the shared pointers proves that the threads got the same entry, not merely equal
  // ones.
  for (auto& g : got) EXPECT_EQ(g, got[0]);
  EXPECT_EQ(map().framebufferCount(), 1u);
  EXPECT_EQ(map().renderPassCount(), 1u);
}

// With dynamic rendering nothing is cached for a render target, so its destruction reports nothing.
using GpuRenderTargetDynamic = GpuTest;

TEST_F(GpuRenderTargetDynamic, DestructionLeavesTheMapAlone) {
  if (!device().props.hasDynRendering) GTEST_SKIP() << "dynamic rendering is masked or missing";
  auto b = api().createTexture(&device(), 8, 8, 1, TextureFormat::RGBA8);
  RenderingPass pass(8, 8);
  pass.colour(static_cast<VTexture&>(*b), kClear);
  // The map still works if asked; were `b` to report its view, its framebuffer would go.
  device().fboMap.find(pass.info(), pass.formats());
  b = Api::PTexture();
  // The entry outlives the view it was made from, which shows that the texture did not notify the
  // map.
  EXPECT_EQ(device().fboMap.framebufferCount(), 1u);
}

}  // namespace
