/*
 * Tests the graphics handles and their smart pointers against fake backend objects, with no GPU
 * involved. The fakes record updates, waits and destructions in counters or in themselves, so a
 * test can follow one object from creation through copies and moves to its single release. The
 * rest covers what handles answer when empty, which ranges and casts they refuse, and how
 * attachments follow their swapchain. Each FakeCounters is declared before the handles that report
 * to it, so it outlives them.
 */
#include <Vantor/exceptions/errors.h>
#include <Vantor/graphics/computepipeline.h>
#include <Vantor/graphics/descriptorarray.h>
#include <Vantor/graphics/fence.h>
#include <Vantor/graphics/resourceptr.h>
#include <Vantor/graphics/storagebuffer.h>
#include <Vantor/graphics/swapchain.h>
#include <Vantor/graphics/texturecast.h>
#include <Vantor/graphics/uniformbuffer.h>
#include <Vantor/graphics/vertexbuffer.h>

#include <vantor_kit/gpufakes.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <type_traits>

using namespace Vantor;
using vantor_kit::FakeCounters;

namespace {

// The handle takes over a new fake that reports to c. The mip count is whatever the fake is told,
// not derived from the size: a 16 by 8 texture still answers 3 here.
Texture2d makeTexture(FakeCounters& c, int w, int h, int d = 1, TextureFormat f = TextureFormat::RGBA8,
                      uint32_t mips = 3) {
  return Texture2d(AbstractGraphicsApi::PTexture(new vantor_kit::FakeTexture(&c, mips, NonUniqResId(1))), w,
                   h, d, f);
}

TEST(DSharedPtr, CountsCopiesNotMovesAndTheLastReleaseDeletes) {
  FakeCounters c;
  auto* raw = new vantor_kit::FakeTexture(&c, 1, I_None);
  // A new object starts at zero: the first pointer to take it makes the count one.
  EXPECT_EQ(raw->counter.load(), 0u);
  {
    AbstractGraphicsApi::PTexture a(raw);
    EXPECT_EQ(raw->counter.load(), 1u);
    AbstractGraphicsApi::PTexture b = a;
    EXPECT_EQ(raw->counter.load(), 2u);
    // A move hands over the share, so the count stays at two and b is left null.
    AbstractGraphicsApi::PTexture m = std::move(b);
    EXPECT_EQ(raw->counter.load(), 2u);
    EXPECT_FALSE(b);
    // The last share may go on another thread.
    std::thread([moved = std::move(m)]() mutable { moved = {}; }).join();
    // The share moved into the thread was released there before join returned, leaving a as the
    // one owner.
    EXPECT_EQ(raw->counter.load(), 1u);
    EXPECT_EQ(c.destroyed.load(), 0);
  }
  EXPECT_EQ(c.destroyed.load(), 1);
}

// The moved-from pointer must be null, or both destructors would delete the same swapchain.
TEST(DPtr, SoleOwnerDeletesOnce) {
  FakeCounters c;
  {
    Detail::DPtr<AbstractGraphicsApi::Swapchain*> a(new vantor_kit::FakeSwapchain(&c, 2, 4, 4));
    Detail::DPtr<AbstractGraphicsApi::Swapchain*> b(std::move(a));
    EXPECT_TRUE(!a);
    EXPECT_TRUE(bool(b));
    static_assert(!std::is_copy_constructible_v<Detail::DPtr<AbstractGraphicsApi::Swapchain*>>);
  }
  EXPECT_EQ(c.destroyed.load(), 1);
}

TEST(Texture2dHandle, AResourcePtrKeepsTheBackendTextureAlive) {
  FakeCounters c;
  {
    // The texture handle dies in the inner scope while this share remains, so the backend object
    // must survive until the outer scope ends.
    Detail::ResourcePtr<Texture2d> keep;
    {
      Texture2d t = makeTexture(c, 8, 8);
      keep        = Detail::ResourcePtr<Texture2d>(t);
    }
    EXPECT_EQ(c.destroyed.load(), 0);
    EXPECT_FALSE(keep.isEmpty());
  }
  EXPECT_EQ(c.destroyed.load(), 1);
}

TEST(Handles, EmptyHandlesAnswerWithoutABackend) {
  Texture2d t;
  EXPECT_EQ(t.w(), 0);
  EXPECT_EQ(t.h(), 0);
  EXPECT_EQ(t.size(), Size(0, 0));
  EXPECT_EQ(t.mipCount(), 0u);
  EXPECT_TRUE(t.isEmpty());
  Attachment a;
  EXPECT_TRUE(a.isEmpty());
  ZBuffer z;
  EXPECT_TRUE(z.isEmpty());
  StorageImage s;
  EXPECT_TRUE(s.isEmpty());
  EXPECT_EQ(s.mipCount(), 0u);
  Fence f;
  // With no backend fence there is nothing to wait for: the plain wait returns at once and the
  // timed one reports completion.
  f.wait();
  EXPECT_TRUE(f.wait(0));
  ComputePipeline p;
  EXPECT_TRUE(p.isEmpty());
  EXPECT_EQ(p.workGroupSize(), IVec3(0, 0, 0));
  DescriptorArray d;
  EXPECT_TRUE(d.isEmpty());
  StorageBuffer b;
  EXPECT_TRUE(b.isEmpty());
  EXPECT_EQ(b.byteSize(), 0u);
  VertexBuffer<float> v;
  EXPECT_EQ(v.size(), 0u);
  static_assert(!std::is_copy_constructible_v<StorageBuffer> && !std::is_copy_assignable_v<StorageBuffer>);
  static_assert(!std::is_copy_constructible_v<Texture2d>);
}

TEST(Handles, PipelineAnswersWithTheBackendsValues) {
  ComputePipeline p(AbstractGraphicsApi::PCompPipeline(new vantor_kit::FakeCompPipeline(IVec3(8, 4, 1))));
  EXPECT_FALSE(p.isEmpty());
  EXPECT_EQ(p.workGroupSize(), IVec3(8, 4, 1));
  EXPECT_EQ(p.sizeofBuffer(0, 10), 56u);
}

TEST(Texture2dHandle, MovedFromIsEmptyAndTheTargetKeepsTheSize) {
  FakeCounters c;
  Texture2d a = makeTexture(c, 16, 8);
  Texture2d b(std::move(a));
  EXPECT_TRUE(a.isEmpty());
  EXPECT_EQ(a.size(), Size(0, 0));
  EXPECT_EQ(b.size(), Size(16, 8));
  EXPECT_EQ(b.mipCount(), 3u);
  Texture2d c2 = makeTexture(c, 2, 2);
  // The target already owns a texture here, so assignment has to replace both the backend object
  // and the stored size.
  c2           = std::move(b);
  EXPECT_EQ(c2.size(), Size(16, 8));
}

TEST(VideoBuffer, UpdateChecksTheRangeBeforeTheBackend) {
  FakeCounters c;
  auto* raw = new vantor_kit::FakeBuffer(&c, 256);
  Detail::VideoBuffer buf(AbstractGraphicsApi::PBuffer(raw), 256);
  uint8_t data[16] = {1, 2, 3};

  // Zero bytes is a no-op that does not reach the backend.
  buf.update(data, 250, 0);
  EXPECT_EQ(raw->updateCount, 0);
  EXPECT_THROW(
      {
        try {
          buf.update(data, 250, 16);
        } catch (const std::system_error& e) {
          // Checks the code, then rethrows so that the surrounding EXPECT_THROW still sees the
          // exception. The range 250 + 16 = 266 runs past 256.
          EXPECT_EQ(e.code(), std::error_code(GraphicsErrc::InvalidBufferUpdate));
          throw;
        }
      },
      std::system_error);
  // The sum of offset and size wraps around to 8 here, so a check that merely adds the two would
  // let this through.
  EXPECT_THROW(buf.update(data, size_t(-8), 16), std::system_error);
  EXPECT_EQ(raw->updateCount, 0);
  // The range 240 + 16 ends exactly at 256 and is allowed; byte 241 then holds data[1], which is
  // 2.
  buf.update(data, 240, 16);
  EXPECT_EQ(raw->updateCount, 1);
  EXPECT_EQ(raw->lastOffset, 240u);
  EXPECT_EQ(raw->bytes[241], 2);

  // An empty buffer accepts an update of zero bytes and refuses a single byte.
  Detail::VideoBuffer empty;
  empty.update(data, 0, 0);
  EXPECT_THROW(empty.update(data, 0, 1), std::system_error);
}

TEST(UniformBufferHandle, UpdateWritesTheWholeRecordAtOffsetZero) {
  struct Block {
    float v[3];
    uint32_t id;
  };
  FakeCounters c;
  // The buffer is 32 bytes larger than the record, so the size seen by the backend tells the
  // record's size from the buffer's.
  auto* raw = new vantor_kit::FakeBuffer(&c, sizeof(Block) + 32);
  UniformBuffer<Block> ubo(Detail::VideoBuffer(AbstractGraphicsApi::PBuffer(raw), sizeof(Block) + 32));
  Block b{{1, 2, 3}, 7};
  ubo.update(&b);
  EXPECT_EQ(raw->lastOffset, 0u);
  EXPECT_EQ(raw->lastSize, sizeof(Block));
}

TEST(AttachmentHandle, ASwapchainImageAnswersWithTheSwapchainsSize) {
  FakeCounters c;
  vantor_kit::FakeSwapchain sw(&c, 3, 640, 480);
  Attachment a(&sw, 1);
  EXPECT_EQ(a.size(), Size(640, 480));
  EXPECT_FALSE(a.isEmpty());
  // The attachment asks the swapchain each time instead of keeping a size, so a later change shows
  // at once; either side being zero makes it empty.
  sw.width = 0;
  EXPECT_TRUE(a.isEmpty());
  sw.width  = 320;
  sw.height = 0;
  EXPECT_TRUE(a.isEmpty());
}

TEST(TextureCast, ImagesThatCannotBeSampledThrowABadCast) {
  FakeCounters c;
  // The depth buffer built with true is the one refused below; the one built with false can be
  // cast.
  ZBuffer depth(makeTexture(c, 4, 4, 1, TextureFormat::Depth24S8), true);
  ZBuffer sampled(makeTexture(c, 4, 4, 1, TextureFormat::Depth16), false);
  FakeCounters swc;
  vantor_kit::FakeSwapchain sw(&swc, 2, 4, 4);
  Attachment swImage(&sw, 0);
  Attachment own(makeTexture(c, 4, 4));
  StorageImage volume(makeTexture(c, 4, 4, 4));
  StorageImage flat(makeTexture(c, 4, 4, 1));

  // Pairs a cast that must fail with the exact text its exception carries.
  struct Row {
    std::function<void()> cast;
    const char* message;
  } rows[] = {
      {[&] { textureCast(depth); }, "Format \"Depth24S8\" is not sampling capable"},
      {[&] { textureCast(swImage); }, "Cannot cast swapchain image to Texture2d"},
      {[&] { textureCast(volume); }, "Cannot cast 3D storage-image to Texture2d"},
  };
  for (auto& r : rows) {
    try {
      r.cast();
      // Reached when the cast returned normally, which would otherwise pass unnoticed.
      ADD_FAILURE() << r.message;
    } catch (const std::bad_cast& e) {
      EXPECT_STREQ(e.what(), r.message);
    }
  }
  // Goes through the const overload of the cast.
  const ZBuffer& cdepth = sampled;
  EXPECT_EQ(textureCast(cdepth).format(), TextureFormat::Depth16);
  EXPECT_EQ(textureCast(own).size(), Size(4, 4));
  // A storage image of depth 1 counts as two-dimensional, unlike the volume of depth 4.
  EXPECT_EQ(textureCast(flat).size(), Size(4, 4));
}

TEST(FenceHandle, DroppingItWaitsForTheWork) {
  FakeCounters c;
  // Shared with the test, so the signalling thread can still reach the fence while the handle is
  // being destroyed.
  auto backend = std::make_shared<vantor_kit::FakeFence>(&c);
  auto fence   = std::make_unique<Fence>(backend);
  EXPECT_FALSE(fence->wait(0));
  std::thread signaller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    backend->signalled = true;
  });
  const auto start = std::chrono::steady_clock::now();
  fence.reset();
  // Read before the join, so it is the handle's destruction that waited, not the test.
  EXPECT_TRUE(backend->signalled.load());
  // The bound is below the 30 ms sleep because the thread may have started sleeping before start
  // was taken.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
  signaller.join();
  EXPECT_GE(c.waits.load(), 2);
}

TEST(SwapchainHandle, AttachmentsFollowTheImageCount) {
  FakeCounters c;
  auto* raw = new vantor_kit::FakeSwapchain(&c, 3, 64, 32);
  {
    Swapchain sw(raw);
    EXPECT_EQ(sw.imageCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_TRUE(sw[i].isSwapchainImage());
      EXPECT_EQ(sw[i].size(), Size(64, 32));
    }
    // Sets the image count the fake takes up on its next reset; the handle must then rebuild its
    // attachments from three to five.
    raw->nextImages = 5;
    sw.reset();
    EXPECT_EQ(sw.imageCount(), 5u);
    EXPECT_EQ(sw[4].size(), Size(64, 32));
    EXPECT_THROW(textureCast(sw[4]), BadTextureCastException);
  }
  EXPECT_EQ(c.destroyed.load(), 1);
}

}  // namespace
