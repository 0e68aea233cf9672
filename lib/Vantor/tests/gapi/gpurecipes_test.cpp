/*
 * Creates buffers, textures and storage images through the API, reads them back and compares the
 * bytes, once with the device's full capabilities and once with host-visible memory masked. Where
 * the way of getting there matters too, a VCommandLog is attached to the device's data manager
 * just around the create call, and the recorded fills, copies, blits or clears are counted. The
 * log is detached before any read-back, so the commands of the read do not enter the counts.
 */
#include "gputest.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/formats/pixmap.h>
#include <Vantor/gapi/vulkan/vcapabilitymask.h>
#include <Vantor/gapi/vulkan/vcommandbuffer.h>
#include <Vantor/gapi/vulkan/vtexture.h>
#include <vantor_kit/gpupixmaps.h>

#include <cstring>
#include <numeric>
#include <system_error>
#include <vector>

using namespace Vantor;
using namespace Vantor::Detail;
using Api = AbstractGraphicsApi;

namespace {

// The recipes on lavapipe's host-visible memory and, masked, on device-local memory as a discrete
// GPU has it (staging, inline updates and read-back through transfers).
struct GpuRecipes : GpuTest, ::testing::WithParamInterface<uint32_t> {
  uint32_t extraMask() const override { return GetParam(); }

  Api::PBuffer buffer(const void* data, size_t size, BufferHeap heap,
                      MemUsage usage = MemUsage::StorageBuffer | MemUsage::Transfer) {
    return api().createBuffer(&device(), data, size, usage, heap);
  }
  std::vector<uint8_t> readBack(Api::PBuffer& b, size_t size) {
    // Prefilled with 0xEE, so a read that writes nothing cannot pass for a buffer of zeros.
    std::vector<uint8_t> out(size, 0xEE);
    api().readBytes(&device(), b.get(), out.data(), size);
    return out;
  }
  Pixmap readPixels(Api::PTexture& t, TextureFormat f, uint32_t w, uint32_t h, uint32_t mip = 0) {
    Pixmap out;
    api().readPixels(&device(), out, t, f, w, h, mip, false);
    return out;
  }
  static std::vector<uint8_t> bytes(const Pixmap& p) {
    auto* b = static_cast<const uint8_t*>(p.data());
    return std::vector<uint8_t>(b, b + p.dataSize());
  }
  // Leaves non-zero bytes in memory the next allocation of this size is likely to get, so a
  // missing clear shows.
  void dirty(size_t size) {
    std::vector<uint8_t> junk(size, 0xA5);
    auto b = buffer(junk.data(), size, BufferHeap::Device);
    readBack(b, size);
  }
  void dirtyImage(uint32_t w, uint32_t h, TextureFormat f) {
    auto t   = api().createStorage(&device(), w, h, 1, f);
    auto cmd = device().data->get();
    cmd->begin();
    cmd->fill(*t, 0xFFFFFFFFu);
    cmd->end();
    // The wait matters: t is destroyed on return, and the fill has to have reached its memory by
    // then.
    device().data->submitAndWait(std::move(cmd));
  }
};

TEST_P(GpuRecipes, DeviceBufferWithNeitherDataNorClearRecordsNothing) {
  auto& dx = *device().data;
  auto b   = buffer(nullptr, 64, BufferHeap::Device);
  EXPECT_NE(b.get(), nullptr);
  // With no data and no Initialized flag there is nothing to transfer, so no submission may be
  // left waiting and no command buffer may have reached the pool.
  EXPECT_FALSE(dx.waitsPending());
  EXPECT_EQ(dx.pooled(), 0u);
}

TEST_P(GpuRecipes, BuffersHoldTheirDataInEveryHeap) {
  // 6 is not a multiple of four, 64 is, and 65540 lies just past the 65536 bytes that one
  // vkCmdUpdateBuffer may carry.
  for (size_t size : {size_t(6), size_t(64), size_t(65540)}) {
    std::vector<uint8_t> data(size);
    // The pattern starts at the size cut to a byte, 6, 64 and 4 here, so contents left over from
    // another size do not match.
    std::iota(data.begin(), data.end(), uint8_t(size));
    for (BufferHeap heap : {BufferHeap::Upload, BufferHeap::Readback, BufferHeap::Device}) {
      auto b = buffer(data.data(), size, heap);
      EXPECT_EQ(readBack(b, size), data) << size << " heap " << int(heap);
    }
  }
}

TEST_P(GpuRecipes, InitializedDeviceBuffersReadBackZero) {
  // vkCmdFillBuffer takes whole words only: the last 1 to 3 bytes of these come through a copy.
  VCommandLog log;
  // 6 is a fill of 4 bytes and a copy of 2, 3 is a copy alone, 8 is a fill alone, and 4099 is a
  // fill of 4096 and a copy of 3.
  for (size_t size : {size_t(6), size_t(3), size_t(8), size_t(4099)}) {
    dirty(size);
    log.entries.clear();
    // Attached only after dirty(), whose own upload would otherwise be counted.
    device().data->log = &log;
    auto b = buffer(nullptr, size, BufferHeap::Device, MemUsage::StorageBuffer | MemUsage::Initialized);
    device().data->log = nullptr;
    EXPECT_EQ(readBack(b, size), std::vector<uint8_t>(size, 0)) << size;
    // Host-visible memory is cleared through its mapping.
    const bool transfers = !static_cast<VBuffer&>(*b).isHostVisible();
    const auto fills     = log.of(VCommandLog::FillBuffer);
    ASSERT_EQ(fills.size(), transfers && size >= 4 ? 1u : 0u) << size;
    if (!fills.empty()) {
      EXPECT_EQ(fills[0]->args[1], size & ~size_t(3));
    }
    EXPECT_EQ(log.count(VCommandLog::CopyBuffer), transfers && size % 4 != 0 ? 1u : 0u) << size;
  }
}

TEST_P(GpuRecipes, PixmapTexturesReadBackTheirBytes) {
  struct Case {
    TextureFormat format;
    uint32_t w, h;
  };
  // Rows of 28, 5 and 12 bytes. The 5-byte rows of the R8 case would come back shifted if either
  // direction padded them to four bytes.
  for (Case c :
       {Case{TextureFormat::RGBA8, 7, 5}, Case{TextureFormat::R8, 5, 3}, Case{TextureFormat::RG8, 6, 2}}) {
    const Pixmap src = vantor_kit::gradient(c.w, c.h, c.format);
    auto t           = api().createTexture(&device(), src, c.format, 1);
    EXPECT_EQ(t->syncId(), I_None);
    const Pixmap back = readPixels(t, c.format, c.w, c.h);
    EXPECT_EQ(back.w(), c.w);
    EXPECT_EQ(back.h(), c.h);
    EXPECT_EQ(back.format(), c.format);
    EXPECT_EQ(bytes(back), bytes(src)) << formatName(c.format);
  }
}

TEST_P(GpuRecipes, MipChainIsBuiltOnTheGpu) {
  VCommandLog log;
  device().data->log = &log;
  const Pixmap solid = vantor_kit::solidRgba8(8, 4, 10, 200, 30, 255);
  // Level 0 is the one upload, and each of the other three levels is a blit. Averaging a solid
  // colour gives the same colour, so the exact bytes of every level are known whatever the filter.
  auto t             = api().createTexture(&device(), solid, TextureFormat::RGBA8, 4);
  device().data->log = nullptr;
  EXPECT_EQ(log.count(VCommandLog::CopyBufferToImage), 1u);
  EXPECT_EQ(log.count(VCommandLog::BlitImage), 3u);
  struct Level {
    uint32_t mip, w, h;
  };
  // Each side halves but stops at 1: 8x4, 4x2, 2x1, then 1x1.
  for (Level l : {Level{0, 8, 4}, Level{1, 4, 2}, Level{2, 2, 1}, Level{3, 1, 1}}) {
    const Pixmap back = readPixels(t, TextureFormat::RGBA8, l.w, l.h, l.mip);
    EXPECT_EQ(bytes(back), bytes(vantor_kit::solidRgba8(l.w, l.h, 10, 200, 30, 255))) << l.mip;
  }
  // The gradient's level 0 survives the mip chain written after it.
  const Pixmap grad = vantor_kit::gradient(8, 8);
  auto g            = api().createTexture(&device(), grad, TextureFormat::RGBA8, 3);
  EXPECT_EQ(bytes(readPixels(g, TextureFormat::RGBA8, 8, 8)), bytes(grad));
}

TEST_P(GpuRecipes, BlockCompressedLevelsAreCopiedOneByOne) {
  if (!device().props.hasSamplerFormat(TextureFormat::DXT1)) GTEST_SKIP() << "no DXT1 textures";
  const Pixmap src = vantor_kit::dxt1Levels(8, 8, 4);
  // DXT1 stores each 4x4 block in 8 bytes. Level 0 has four blocks, 32 bytes, and the three
  // smaller levels take one block each: 32 + 3 * 8 = 56.
  ASSERT_EQ(src.dataSize(), 56u);
  VCommandLog log;
  device().data->log = &log;
  auto t             = api().createTexture(&device(), src, TextureFormat::DXT1, 4);
  device().data->log = nullptr;
  std::vector<uint64_t> offsets;
  for (auto* e : log.of(VCommandLog::CopyBufferToImage)) offsets.push_back(e->args[0]);
  // Each level starts where the one before it ends: 0, then 32, then 8 bytes further each time.
  EXPECT_EQ(offsets, (std::vector<uint64_t>{0, 32, 40, 48}));
  // Vulkan cannot blit into a block-compressed image, so these levels have to come from the
  // pixmap.
  EXPECT_EQ(log.count(VCommandLog::BlitImage), 0u);

  struct Level {
    uint32_t mip, w, h, blocks;
  };
  // The 2x2 and 1x1 levels still occupy a whole block, hence a block count of 1 rather than a
  // fraction.
  for (Level l : {Level{0, 8, 8, 4}, Level{1, 4, 4, 1}, Level{2, 2, 2, 1}, Level{3, 1, 1, 1}}) {
    std::vector<uint8_t> want;
    for (uint32_t b = 0; b < l.blocks; ++b) {
      auto blk = vantor_kit::dxt1LevelBlock(l.mip);
      want.insert(want.end(), blk.begin(), blk.end());
    }
    EXPECT_EQ(bytes(readPixels(t, TextureFormat::DXT1, l.w, l.h, l.mip)), want) << l.mip;
  }
}

TEST_P(GpuRecipes, MoreLevelsThanThePixmapHoldsAreRefused) {
  auto& dx         = *device().data;
  const Pixmap two = vantor_kit::dxt1Levels(8, 8, 2);
  try {
    api().createTexture(&device(), two, TextureFormat::DXT1, 3);
    ADD_FAILURE() << "three levels from a pixmap of two";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), make_error_code(GraphicsErrc::InvalidTexture));
  }
  // The level count has to be checked before anything is recorded: a refused texture leaves
  // neither a pending submission nor a pooled command buffer.
  EXPECT_FALSE(dx.waitsPending());
  EXPECT_EQ(dx.pooled(), 0u);
}

TEST_P(GpuRecipes, RenderTargetsAreMadeWithNothingUploaded) {
  auto t = api().createTexture(&device(), 16, 8, 2, TextureFormat::RGBA8);
  EXPECT_NE(dynamic_cast<VTextureWithFbo*>(t.get()), nullptr);
  EXPECT_EQ(t->mipCount(), 2u);
  EXPECT_FALSE(device().data->waitsPending());
}

TEST_P(GpuRecipes, StorageImagesStartCleared) {
  VCommandLog log;
  // Done before the log is attached, so that the two clears expected below are those of flat and
  // cube alone.
  dirtyImage(4, 4, TextureFormat::R32U);
  device().data->log = &log;
  auto flat          = api().createStorage(&device(), 4, 4, 1, TextureFormat::R32U);
  // This overload takes a depth before the mip count: a 4x4x2 volume with one level.
  auto cube          = api().createStorage(&device(), 4, 4, 2, 1, TextureFormat::R32U);
  device().data->log = nullptr;
  auto clears        = log.of(VCommandLog::ClearColorImage);
  ASSERT_EQ(clears.size(), 2u);
  for (auto* c : clears) {
    // The clear runs in the GENERAL layout and writes the value 0.
    EXPECT_EQ(c->args[0], uint64_t(VK_IMAGE_LAYOUT_GENERAL));
    EXPECT_EQ(c->args[1], 0u);
  }
  // 4 * 4 texels of four bytes. For the volume that is one slice of its two.
  const std::vector<uint8_t> zero(64, 0);
  EXPECT_EQ(bytes(readPixels(flat, TextureFormat::R32U, 4, 4)), zero);
  EXPECT_EQ(bytes(readPixels(cube, TextureFormat::R32U, 4, 4)), zero);
  EXPECT_TRUE(static_cast<VTexture&>(*cube).is3D);
}

// Any non-zero mask gets the name HostVisibleMasked. A third value needs a name of its own here,
// because gtest rejects duplicates.
INSTANTIATE_TEST_SUITE_P(Gpu, GpuRecipes, ::testing::Values(0u, uint32_t(CapabilityMask::HostVisible)),
                         [](const auto& info) { return info.param == 0 ? "Plain" : "HostVisibleMasked"; });

}  // namespace
