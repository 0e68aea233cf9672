/*
 * Covers the allocator behind buffers and textures: contents after creation, host reads and
 * writes, sharing of memory pages, image formats, and ownership after moves. Most cases go through
 * the allocator or the API and then look at the page, offset and handles of the result. Where
 * memory may not be visible to the host, the checks of contents are made only if it is. A derived
 * fixture masks host-visible device memory, so that reads and writes of device buffers have to go
 * through transfers.
 */
#include "gputest.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/gapi/vulkan/vcapabilitymask.h>
#include <Vantor/gapi/vulkan/vtexture.h>

#include <cstring>
#include <numeric>
#include <vector>

using namespace Vantor;
using namespace Vantor::Detail;

namespace {

using GpuMemory = GpuTest;

TEST_F(GpuMemory, BuffersOfEveryHeapComeAndGo) {
  const MemUsage usages[] = {MemUsage::Transfer,
                             MemUsage::UniformBuffer,
                             MemUsage::StorageBuffer | MemUsage::Transfer,
                             MemUsage::VertexBuffer | MemUsage::IndexBuffer,
                             MemUsage::Indirect | MemUsage::StorageBuffer,
                             MemUsage::Transfer | MemUsage::UniformBuffer,
                             MemUsage::ScratchBuffer | MemUsage::StorageBuffer};
  std::vector<uint8_t> data(1000);
  // The bytes count up and wrap at 256, so the last of the 1000 is 999 - 768 = 231. Data copied to
  // a wrong offset would show up unless it were off by a multiple of 256.
  std::iota(data.begin(), data.end(), uint8_t(0));
  for (BufferHeap heap : {BufferHeap::Device, BufferHeap::Upload, BufferHeap::Readback})
    for (MemUsage u : usages) {
      auto buf = api().createBuffer(&device(), data.data(), data.size(), u, heap);
      auto& vb = static_cast<VBuffer&>(*buf);
      if (!vb.isHostVisible()) continue;
      std::vector<uint8_t> out(data.size());
      api().readBytes(&device(), buf.get(), out.data(), out.size());
      EXPECT_EQ(out, data) << int(heap) << " " << int(u);
    }
  // With no source data, Initialized asks for zeros. The 64 bytes are read back as 16 words.
  auto zeroed = api().createBuffer(&device(), nullptr, 64, MemUsage::StorageBuffer | MemUsage::Initialized,
                                   BufferHeap::Device);
  auto& zb    = static_cast<VBuffer&>(*zeroed);
  if (zb.isHostVisible()) {
    uint32_t words[16];
    zb.read(words, 0, sizeof(words));
    for (uint32_t w : words) EXPECT_EQ(w, 0u);
  }
  // The value 9 stands for no heap of the enum, and the allocator has to throw for it.
  EXPECT_THROW(device().allocator.alloc(nullptr, 16, MemUsage::Transfer, BufferHeap(9)), std::system_error);
}

TEST_F(GpuMemory, HostAccessWorksOnOddRangesAndLeavesNothingMapped) {
  auto buf = device().allocator.alloc(nullptr, 256, MemUsage::Transfer, BufferHeap::Upload);
  ASSERT_TRUE(buf.isHostVisible());
  std::vector<uint8_t> bytes(256, 0x11);
  buf.update(bytes.data(), 0, bytes.size());
  const uint8_t one = 0x7F;
  buf.update(&one, 1, 1);
  // The range is six bytes from offset 8, but the fill writes whole words only: bytes 8 to 11 take
  // the pattern, while 12 and 13 keep the 0x11 written before.
  buf.fill(0xAABBCCDD, 8, 6);
  uint8_t out[16];
  buf.read(out, 0, 16);
  EXPECT_EQ(out[0], 0x11);
  EXPECT_EQ(out[1], 0x7F);
  EXPECT_EQ(out[2], 0x11);
  uint32_t word;
  std::memcpy(&word, out + 8, 4);
  EXPECT_EQ(word, 0xAABBCCDDu);
  EXPECT_EQ(out[12], 0x11);
  EXPECT_EQ(out[13], 0x11);
  // Mapping the page here would be an error if an earlier call had left it mapped.
  void* p = nullptr;
  ASSERT_EQ(vkMapMemory(device().device.impl, buf.page.page->memory, 0, VK_WHOLE_SIZE, 0, &p), VK_SUCCESS);
  vkUnmapMemory(device().device.impl, buf.page.page->memory);
  // Flushing or invalidating non-coherent memory needs offsets that are multiples of this atom
  // size, so allocations have to start on one.
  EXPECT_EQ(buf.page.offset % device().props.nonCoherentAtomSize, 0u);
}

TEST_F(GpuMemory, SmallBuffersShareAPage) {
  auto a = device().allocator.alloc(nullptr, 1024, MemUsage::Transfer, BufferHeap::Upload);
  auto b = device().allocator.alloc(nullptr, 64 * 1024, MemUsage::Transfer, BufferHeap::Upload);
  // A page exactly as large as the allocation belongs to this buffer alone, so there is nothing to
  // share.
  if (a.page.page->allSize == a.page.size) GTEST_SKIP() << "the driver asks for dedicated memory";
  EXPECT_EQ(a.page.page, b.page.page);
  // That is 128 * 1024 * 1024 bytes, far more than the 1 KiB and 64 KiB asked for, so both buffers
  // fit into one page.
  EXPECT_EQ(a.page.page->allSize, 134217728u);
}

TEST_F(GpuMemory, ImagesOfEveryFormatTheMasksAllow) {
  const auto& p = device().props;
  int made      = 0;
  // The loop runs from 1 up to the value before Last, so value 0 is left out.
  for (uint32_t i = 1; i < uint32_t(TextureFormat::Last); ++i) {
    const auto f = TextureFormat(i);
    if (p.hasSamplerFormat(f) || p.hasAttachFormat(f) || p.hasDepthFormat(f)) {
      // Three levels of a 16x8 image are 16x8, 8x4 and 4x2.
      auto t  = api().createTexture(&device(), 16, 8, 3, f);
      auto& v = static_cast<VTexture&>(*t);
      EXPECT_EQ(v.mipCount(), 3u) << formatName(f);
      EXPECT_NE(v.imgView, VkImageView(VK_NULL_HANDLE));
      EXPECT_NE(v.syncId(), I_None);
      EXPECT_EQ(v.isFilterable, p.hasFilteredFormat(f));
      // An identity mapping over all levels is what the default view already shows, so no new view
      // may be made.
      EXPECT_EQ(v.view(ComponentMapping(), AbstractGraphicsApi::AllMips, false), v.imgView);
      VkImageView level1 = v.fboView(1);
      EXPECT_NE(level1, v.imgView);
      // The second request must return the view made by the first one.
      EXPECT_EQ(v.fboView(1), level1);
      ++made;
    }
    if (p.hasStorageFormat(f)) {
      // A depth of 0 makes a flat image and a depth of 4 a volume. Storage support is tested apart
      // from the other uses, so a format with both kinds counts twice in made.
      VTexture flat = device().allocator.alloc(8, 8, 0, 1, f, true);
      EXPECT_TRUE(flat.isStorageImage);
      VTexture volume = device().allocator.alloc(4, 4, 4, 1, f, true);
      EXPECT_TRUE(volume.is3D);
      ++made;
    }
  }
  // Without this bound the test would pass even if the masks let no format through.
  EXPECT_GT(made, 10);
}

struct GpuMemoryMasked : GpuTest {
  uint32_t extraMask() const override { return CapabilityMask::HostVisible; }
};

TEST_F(GpuMemoryMasked, DeviceMemoryIsTreatedAsNotHostVisible) {
  auto dev    = device().allocator.alloc(nullptr, 64, MemUsage::StorageBuffer | MemUsage::Transfer,
                                         BufferHeap::Device);
  auto upload = device().allocator.alloc(nullptr, 64, MemUsage::StorageBuffer, BufferHeap::Upload);
  EXPECT_FALSE(dev.isHostVisible());
  EXPECT_TRUE(upload.isHostVisible());
  EXPECT_NE(dev.page.page, upload.page.page);
  // VK_MAX_MEMORY_TYPES is 32, so the heap id must be at least 64.
  EXPECT_GE(dev.page.page->heapId, 2u * VK_MAX_MEMORY_TYPES);
  // Device memory is written and read through transfers, never through a mapping.
  uint32_t v = 0x12345678, back = 0;
  dev.update(&v, 0, 4);
  dev.read(&back, 0, 4);
  EXPECT_EQ(back, v);
}

}  // namespace

namespace {

TEST_F(GpuMemory, MovesHandOverTheMemoryAndFailedFactoriesLeaveNothing) {
  auto a          = device().allocator.alloc(nullptr, 64, MemUsage::Transfer, BufferHeap::Upload);
  VkBuffer handle = a.impl;
  VBuffer b(std::move(a));
  // The source has to give up its handle, allocator and page, or both objects would release the
  // same memory.
  EXPECT_EQ(a.impl, VkBuffer(VK_NULL_HANDLE));
  EXPECT_EQ(a.alloc, nullptr);
  EXPECT_EQ(a.page.page, nullptr);
  EXPECT_EQ(b.impl, handle);
  VBuffer c = device().allocator.alloc(nullptr, 32, MemUsage::StorageBuffer, BufferHeap::Upload);
  // Unlike the move above, this one goes into an object that already owns a buffer, which is
  // replaced by the one from b.
  c         = std::move(b);
  EXPECT_EQ(c.impl, handle);

  VTexture t    = device().allocator.alloc(8, 8, 0, 2, TextureFormat::RGBA8, false);
  VkImage image = t.impl;
  VTexture u(std::move(t));
  EXPECT_EQ(t.impl, VkImage(VK_NULL_HANDLE));
  EXPECT_EQ(t.imgView, VkImageView(VK_NULL_HANDLE));
  // The emptied texture is back at one level, although it was made with two.
  EXPECT_EQ(t.mipCnt, 1u);
  EXPECT_EQ(u.impl, image);

  // The same bad heap as before, now through the API, which must pass the exception on.
  EXPECT_THROW(api().createBuffer(&device(), nullptr, 16, MemUsage::Transfer, BufferHeap(9)),
               std::system_error);
}

}  // namespace
