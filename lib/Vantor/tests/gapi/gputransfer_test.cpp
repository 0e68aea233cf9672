/*
 * Records barriers, copies, fills and mip chains, runs them, and checks them from two sides: a log
 * holds the Vulkan commands with their arguments, and upload-heap buffers show what the GPU wrote.
 * A test gets a recording that is already begun, adds commands, and passes it to run, which ends
 * it, submits it and waits; only after that may a buffer be read. The log belongs to the fixture
 * and keeps growing, so a test that counts entries over several recordings has to clear it in
 * between.
 */
#include "gputest.h"

#include <Vantor/gapi/vulkan/vcommandbuffer.h>
#include <Vantor/gapi/vulkan/vtexture.h>

#include <cstring>
#include <numeric>
#include <stdexcept>
#include <vector>

using namespace Vantor;
using namespace Vantor::Detail;
using Api = AbstractGraphicsApi;

namespace {

struct GpuTransfer : GpuTest {
  std::unique_ptr<VCommandBuffer> recording() {
    auto cmd = std::make_unique<VCommandBuffer>(device(), VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT);
    // Attached before begin, so that whatever begin issues is logged too. The recording points
    // into the fixture and must not outlive it.
    cmd->log = &log;
    cmd->begin();
    return cmd;
  }
  void run(VCommandBuffer& cmd) {
    cmd.end();
    // Waiting here is what lets the caller read buffers and destroy textures as soon as run
    // returns.
    device().submit(cmd)->wait();
  }
  VBuffer hostBuffer(size_t size) {
    return device().allocator.alloc(nullptr, size, MemUsage::Transfer | MemUsage::StorageBuffer,
                                    BufferHeap::Upload);
  }
  VTexture texture(uint32_t w, uint32_t h, uint32_t mips, TextureFormat f) {
    return device().allocator.alloc(w, h, 0, mips, f, false);
  }
  VCommandLog log;
};

TEST_F(GpuTransfer, BarrierDescriptionsBecomeImageBarriers) {
  auto tex = texture(4, 4, 3, TextureFormat::RGBA8);
  auto cmd = recording();
  // Each description keeps a pointer to tex, so tex has to live until the barriers are recorded.
  auto d   = [&](uint32_t mip, ResourceLayout prev, ResourceLayout next, bool discard) {
    Api::BarrierDesc b;
    b.texture = &tex;
    b.mip     = mip;
    b.prev    = prev;
    b.next    = next;
    b.discard = discard;
    return b;
  };
  using L = ResourceLayout;
  // Equal layouts: no image barrier, no memory barrier, still one execution dependency.
  Api::BarrierDesc same = d(0, L::TransferDst, L::TransferDst, false);
  cmd->barrier({SyncStage::None, SyncStage::TransferDst}, &same, 1);
  // Three consecutive levels with one transition merge; a discard starts from UNDEFINED.
  Api::BarrierDesc run3[] = {d(0, L::Default, L::TransferDst, true), d(1, L::Default, L::TransferDst, true),
                             d(2, L::Default, L::TransferDst, true)};
  // Comes out as one image barrier with base level 0 and a count of 3. The image is new, so its
  // real layout is undefined; without the discard the barrier would name an old layout that the
  // image is not in.
  cmd->barrier({SyncStage::TransferSrc, SyncStage::TransferDst}, run3, 3);
  // The image holds TransferDst on levels 0 to 2 now.
  Api::BarrierDesc gap[] = {d(0, L::TransferDst, L::TransferSrc, false),
                            d(2, L::TransferDst, L::TransferSrc, false)};
  // Levels 0 and 2 do not touch, so they need two image barriers; a single range over both would
  // take level 1 along.
  cmd->barrier({SyncStage::TransferDst, SyncStage::TransferSrc}, gap, 2);
  // Level 1 is still in TransferDst while 0 and 2 are in TransferSrc. One barrier over all of them
  // is valid only because it discards the contents, which frees it from naming the old layout.
  Api::BarrierDesc all = d(Api::AllMips, L::TransferSrc, L::Default, true);
  cmd->barrier({SyncStage::TransferSrc, SyncStage::None}, &all, 1);
  std::vector<Api::BarrierDesc> tooMany(65, d(0, L::Default, L::TransferDst, false));
  // The call with 65 descriptions throws before it records anything: the log below holds just the
  // four earlier barriers.
  EXPECT_THROW(cmd->barrier({SyncStage::TransferSrc, SyncStage::TransferDst}, tooMany.data(), tooMany.size()),
               std::out_of_range);
  run(*cmd);

  auto b = log.of(VCommandLog::PipelineBarrier);
  ASSERT_EQ(b.size(), 4u);
  EXPECT_TRUE(b[0]->images.empty());
  // The third argument tells whether a memory barrier came along: 0 here, 1 between two real
  // stages, and 0 again for the last barrier, which has no stage after it.
  EXPECT_EQ(b[0]->args[2], 0u);
  ASSERT_EQ(b[1]->images.size(), 1u);
  EXPECT_EQ(b[1]->args[2], 1u);
  EXPECT_EQ(b[1]->images[0].oldLayout, uint32_t(VK_IMAGE_LAYOUT_UNDEFINED));
  EXPECT_EQ(b[1]->images[0].baseMip, 0u);
  EXPECT_EQ(b[1]->images[0].mipCount, 3u);
  ASSERT_EQ(b[2]->images.size(), 2u);
  EXPECT_EQ(b[2]->images[1].baseMip, 2u);
  EXPECT_EQ(b[2]->images[1].mipCount, 1u);
  ASSERT_EQ(b[3]->images.size(), 1u);
  EXPECT_EQ(b[3]->args[2], 0u);
  // AllMips is passed on as the Vulkan constant for the remaining levels and not as a counted 3.
  EXPECT_EQ(b[3]->images[0].mipCount, VK_REMAINING_MIP_LEVELS);
  EXPECT_EQ(b[3]->images[0].newLayout, uint32_t(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL));
}

TEST_F(GpuTransfer, BufferCopiesInlineUpdatesAndFillsReadBack) {
  struct Case {
    size_t size;
    size_t updates;
  };
  // vkCmdUpdateBuffer takes at most 65536 bytes. The first size just fits one command, and the
  // second needs another for its last 4 bytes.
  for (Case c : {Case{65536, 1}, Case{65540, 2}, Case{8, 1}}) {
    log.entries.clear();
    std::vector<uint8_t> data(c.size);
    // Counts up from 3 and wraps after 255.
    std::iota(data.begin(), data.end(), uint8_t(3));
    auto dst = hostBuffer(c.size + 8);
    auto cpy = hostBuffer(c.size + 8);
    auto cmd = recording();
    // Starts at 4 to leave the first word to the fill below, which must not touch the copied
    // bytes.
    cmd->copy(dst, 4, data.data(), c.size);
    // Reads what the same recording has just written, so correct bytes in cpy also show that the
    // first write was visible to this copy.
    cmd->copy(cpy, 0, dst, 4, c.size);
    cmd->fill(dst, 0, 0xA1B2C3D4u, 4);
    run(*cmd);
    auto upd = log.of(VCommandLog::UpdateBuffer);
    ASSERT_EQ(upd.size(), c.updates) << c.size;
    // For 65540 bytes in two updates the last one carries 65540 - 1 * 65536 = 4.
    EXPECT_EQ(upd.back()->args[1], c.size - (c.updates - 1) * 65536);
    std::vector<uint8_t> out(c.size);
    cpy.read(out.data(), 0, c.size);
    EXPECT_EQ(out, data) << c.size;
    uint32_t word = 0;
    dst.read(&word, 0, 4);
    EXPECT_EQ(word, 0xA1B2C3D4u);
  }
}

TEST_F(GpuTransfer, TextureFillCopyAndMipChainRoundTrip) {
  auto tex = texture(4, 2, 3, TextureFormat::RGBA8);
  // Room for three levels back to back at 4 bytes a texel: 32 for 4x2, 8 for 2x1 and 4 for 1x1,
  // which gives the offsets 0, 32 and 40 used below.
  auto out = hostBuffer(4 * 2 * 4 + 2 * 4 + 4);
  auto cmd = recording();
  // The fill clears in the transfer destination layout, so the new image has to be brought there
  // first.
  cmd->bless(tex, ResourceLayout::TransferDst);
  // The clear colour of a normalised format is read as floats: these are the bits of 1.0f.
  cmd->fill(tex, 0x3F800000u);
  cmd->generateMipmap(tex, 4, 2, 3);
  cmd->copy(out, 0, tex, 4, 2, 0);
  cmd->copy(out, 32, tex, 2, 1, 1);
  cmd->copy(out, 40, tex, 1, 1, 2);
  run(*cmd);

  // 8 + 2 + 1 texels. Averaging white texels gives white, so all levels must hold the same word.
  std::vector<uint32_t> px(11);
  out.read(px.data(), 0, px.size() * 4);
  for (uint32_t p : px) EXPECT_EQ(p, 0xFFFFFFFFu);
  auto blits = log.of(VCommandLog::BlitImage);
  ASSERT_EQ(blits.size(), 2u);
  // Source width, height and level, then the same for the target, then the filter: 4x2 of level 0
  // goes into 2x1 of level 1.
  EXPECT_EQ(blits[0]->args, (std::vector<uint64_t>{4, 2, 0, 2, 1, 1, VK_FILTER_LINEAR}));
  EXPECT_EQ(blits[1]->args, (std::vector<uint64_t>{2, 1, 1, 1, 1, 2, VK_FILTER_LINEAR}));
  auto clear = log.of(VCommandLog::ClearColorImage);
  ASSERT_EQ(clear.size(), 1u);
  EXPECT_EQ(clear[0]->args[0], uint64_t(VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL));
  for (auto* c : log.of(VCommandLog::CopyImageToBuffer))
    EXPECT_EQ(c->args[2], uint64_t(VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL));
}

TEST_F(GpuTransfer, MipChainEdgeCases) {
  // A side of 1 stays 1 while the other halves.
  auto one  = texture(4, 1, 3, TextureFormat::RGBA8);
  auto ints = texture(4, 4, 2, TextureFormat::R32U);
  auto cmd  = recording();
  cmd->bless(one, ResourceLayout::TransferDst);
  cmd->bless(ints, ResourceLayout::Default);
  // Taken first, so that the two calls that must record nothing, a chain of one level and a
  // refused format, can be checked against it.
  const size_t before = log.entries.size();
  cmd->generateMipmap(ints, 4, 4, 1);
  EXPECT_EQ(log.entries.size(), before);
  // Caught by hand, as the message is compared as well as the type.
  try {
    cmd->generateMipmap(ints, 4, 4, 2);
    ADD_FAILURE() << "an integer format cannot be blitted linearly";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "texture image format does not support linear blitting!");
  }
  EXPECT_EQ(log.entries.size(), before);
  // Uses the same recording after the exception, which must have left it fit for use.
  cmd->generateMipmap(one, 4, 1, 3);
  run(*cmd);
  auto blits = log.of(VCommandLog::BlitImage);
  ASSERT_EQ(blits.size(), 2u);
  EXPECT_EQ(blits[0]->args, (std::vector<uint64_t>{4, 1, 0, 2, 1, 1, VK_FILTER_LINEAR}));
  EXPECT_EQ(blits[1]->args, (std::vector<uint64_t>{2, 1, 1, 1, 1, 2, VK_FILTER_LINEAR}));
}

TEST_F(GpuTransfer, StorageImagesStayInGeneral) {
  auto st  = device().allocator.alloc(2, 2, 0, 1, TextureFormat::R32U, true);
  auto out = hostBuffer(16);
  auto cmd = recording();
  cmd->bless(st, ResourceLayout::Default);
  cmd->fill(st, 7u);
  cmd->copy(out, 0, st, 2, 2, 0);
  run(*cmd);
  uint32_t px[4] = {};
  out.read(px, 0, sizeof(px));
  for (uint32_t p : px) EXPECT_EQ(p, 7u);
  // Storage images are cleared and copied in GENERAL, while the ordinary textures above use the
  // transfer layouts.
  EXPECT_EQ(log.of(VCommandLog::ClearColorImage)[0]->args[0], uint64_t(VK_IMAGE_LAYOUT_GENERAL));
  EXPECT_EQ(log.of(VCommandLog::CopyImageToBuffer)[0]->args[2], uint64_t(VK_IMAGE_LAYOUT_GENERAL));
}

TEST_F(GpuTransfer, StorageImagesClearAndCopyInEveryFormatTheyAreStoredIn) {
  // The packed float format cannot be blitted into on lavapipe, so it is no "sampler" format there,
  // yet the GI probes and the coloured shadows are cleared and read back in it.
  struct Case {
    TextureFormat format;
    // One raw word that goes to each channel: an integer for the U formats, the bits of a float
    // for the rest.
    uint32_t clear;
    uint32_t texelBytes;
    uint32_t word;  // every 32 bits of the cleared image read back
  };
  // R8 gives a full word because its four texels of one byte share it. In RGBA16F 1.0 is 0x3C00,
  // twice in a word. In the packed format it is 0x3C0 for red, 0x3C0 << 11 for green and 0x1E0 <<
  // 22 for blue, together 0x781E03C0.
  const Case cases[] = {
      {TextureFormat::R32U, 7u, 4, 7u},
      {TextureFormat::RG32U, 7u, 8, 7u},
      {TextureFormat::R8, 0x3F800000u, 1, 0xFFFFFFFFu},
      {TextureFormat::R16, 0x3F800000u, 2, 0xFFFFFFFFu},
      {TextureFormat::RGBA8, 0x3F800000u, 4, 0xFFFFFFFFu},
      // 1.0 in each channel: exponent 15 and no mantissa, in 11, 11 and 10 bits
      {TextureFormat::R11G11B10UF, 0x3F800000u, 4, 0x781E03C0u},
      {TextureFormat::RGBA16F, 0x3F800000u, 8, 0x3C003C00u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(formatName(c.format));
    if (!device().props.hasStorageFormat(c.format)) continue;
    auto st  = device().allocator.alloc(2, 2, 0, 1, c.format, true);
    auto out = hostBuffer(4 * c.texelBytes);
    auto cmd = recording();
    cmd->bless(st, ResourceLayout::Default);
    cmd->fill(st, c.clear);
    cmd->copy(out, 0, st, 2, 2, 0);
    run(*cmd);
    // Bytes rounded up to whole words: four R8 texels make 1 word, four RGBA16F texels 8.
    std::vector<uint32_t> words((4 * c.texelBytes + 3) / 4);
    out.read(words.data(), 0, 4 * c.texelBytes);
    for (uint32_t w : words) EXPECT_EQ(w, c.word);
  }
}

}  // namespace
