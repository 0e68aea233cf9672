// The page steps of the virtual shadow maps on lavapipe, over synthetic page tables: clumping,
// listing, placement in the atlas and merging, each against the CPU model of the same rules.
#include "scenedrawingfixture.h"

#include "graphics/shaders.h"
#include "test_shader.h"

#include <game_kit/graphics/vsmpages.h>

#include <Vantor/graphics/device.h>
#include <Vantor/utility/log.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using game_kit::VsmPages;

constexpr size_t HeaderBytes = 352;  // std430 size of the list header; entries follow
// The images are created as 32 x 32 x 16, so Tbl and Mips must agree with that for the readback to
// line up with the model's table.
constexpr size_t Cells       = size_t(VsmPages::Tbl) * VsmPages::Tbl * VsmPages::Mips;

// Mirrors the start of the list buffer: 16 bytes of counters, 64 of page counts and 256 of boxes
// put pageOmniCount at 336. The members end at 340, which std430 rounds up to 352 because the
// boxes align to 16 bytes.
struct Header {
  uint32_t pageCount, meshletCount, counterM, counterV;
  uint32_t pagePerMip[16];
  int32_t bbox[16][4];
  uint32_t pageOmniCount;
};
static_assert(offsetof(Header, pageOmniCount) == 336);

// The steps work in place on the shared images and buffers, each on what the one before left, so
// they must run in the order load, clump, listPages, allocate, merge.
class VsmPagesGpu : public SceneDrawingGpu {
 protected:
  void SetUp() override {
    SceneDrawingGpu::SetUp();
    if (HasFatalFailure()) return;
    supported = Shaders::isVsmSupported();
    Vantor::Log::i("Virtual shadow maps on this device: ", supported ? "supported" : "not supported");
    if (!supported) GTEST_SKIP() << "the device does not pass isVsmSupported";
    const TestShader& io = TestShader::u32_volume_io_comp_sprv;
    volumeIo             = dev->pipeline(dev->shader(io.data, io.len));
    tbl                  = dev->image3d(Vantor::TextureFormat::R32U, 32, 32, 16);
    hiZ                  = dev->image3d(Vantor::TextureFormat::R32U, 32, 32, 16);
    list                 = dev->ssbo(Vantor::Uninitialized, HeaderBytes + 4096 * 4);
    // One word ahead of room for 4096 entries, the same capacity as the main list.
    listTmp              = dev->ssbo(Vantor::Uninitialized, 4 + 4096 * 4);
  }
  void TearDown() override {
    // TearDown also runs after a failed or skipped SetUp, so the device may not exist. Waiting
    // lets submitted work finish before the base class takes things down.
    if (dev != nullptr) dev->waitIdle();
    SceneDrawingGpu::TearDown();
  }

  // Clears the tables and list, then loads the marks and point-light requests of `ref`.
  void load(const VsmPages& ref) {
    std::vector<uint32_t> faces = ref.omni;
    // Keeps the buffer from having zero size when there are no point lights. Only the copy gets
    // the extra word; the model's own vector stays empty.
    if (faces.empty()) faces.push_back(0);
    omni                              = dev->ssbo(faces.data(), faces.size() * 4);
    const Vantor::StorageBuffer words = dev->ssbo(ref.tbl.data(), ref.tbl.size() * 4);
    run([&](auto& enc) {
      enc.setFramebuffer({});
      enc.setBinding(0, list);
      enc.setBinding(1, tbl, Vantor::Sampler::nearest(), 0);
      enc.setBinding(2, hiZ, Vantor::Sampler::nearest(), 0);
      // Clearing must precede the upload, or it would wipe the marks just loaded. It also resets
      // the list, so a case does not see the counts of the previous one.
      enc.setPipeline(shaders->vsmClear);
      enc.dispatchThreads(32, 32, 16);
      enc.setBinding(0, tbl, Vantor::Sampler::nearest(), 0);
      enc.setBinding(1, words);
      // 0 copies from buffer to image, the reverse of what table() does.
      enc.setPushData(uint32_t(0));
      enc.setPipeline(volumeIo);
      enc.dispatchThreads(32, 32, 16);
    });
  }
  // Turns the marks into page sizes in the table itself and writes the page count and bounding box
  // of each level to the list header.
  void clump() {
    run([&](auto& enc) {
      enc.setFramebuffer({});
      enc.setBinding(0, list);
      enc.setBinding(1, tbl, Vantor::Sampler::nearest(), 0);
      enc.setPipeline(shaders->vsmClumpPages);
      enc.dispatchThreads(32, 32, 16);
    });
  }
  void listPages() {
    run([&](auto& enc) {
      enc.setFramebuffer({});
      enc.setBinding(0, list);
      enc.setBinding(1, tbl, Vantor::Sampler::nearest(), 0);
      enc.setBinding(2, omni);
      enc.setBinding(3, listTmp);
      enc.setPipeline(shaders->vsmListPages);
      // Counts work groups, whereas dispatchThreads in the other steps counts threads.
      enc.dispatch(17, 1, 1);
    });
  }
  // The pipeline is a parameter so that a variant with a smaller placement limit can run with the
  // same bindings.
  void allocate(const Vantor::ComputePipeline& p) {
    run([&](auto& enc) {
      enc.setFramebuffer({});
      enc.setBinding(0, list);
      enc.setBinding(1, tbl, Vantor::Sampler::nearest(), 0);
      enc.setBinding(2, omni);
      enc.setBinding(3, listTmp);
      enc.setPipeline(p);
      enc.dispatch(1, 1, 1);
    });
  }
  void merge() {
    run([&](auto& enc) {
      enc.setFramebuffer({});
      enc.setBinding(0, list);
      enc.setPipeline(shaders->vsmMergePages);
      enc.dispatch(1, 1, 1);
    });
  }

  // Returns the words in the order x, y, level, which is also that of the model's table.
  std::vector<uint32_t> table() {
    Vantor::StorageBuffer words = dev->ssbo(Vantor::Uninitialized, Cells * 4);
    run([&](auto& enc) {
      enc.setFramebuffer({});
      enc.setBinding(0, tbl, Vantor::Sampler::nearest(), 0);
      enc.setBinding(1, words);
      enc.setPushData(uint32_t(1));
      enc.setPipeline(volumeIo);
      enc.dispatchThreads(32, 32, 16);
    });
    std::vector<uint32_t> out(Cells);
    dev->readBytes(words, out.data(), out.size() * 4);
    return out;
  }
  Header header() {
    std::vector<uint8_t> b(HeaderBytes);
    dev->readBytes(list, b.data(), b.size());
    Header h;
    // Copies only the 340 bytes the struct covers; the rest of the 352 is padding.
    std::memcpy(&h, b.data(), sizeof(h));
    return h;
  }
  std::vector<uint32_t> entries() {
    std::vector<uint32_t> all((HeaderBytes + 4096 * 4) / 4);
    dev->readBytes(list, all.data(), all.size() * 4);
    // Skips the 88 header words and returns all 4096 entries, used or not.
    return std::vector<uint32_t>(all.begin() + HeaderBytes / 4, all.end());
  }
  std::vector<uint32_t> omniWords(size_t n) {
    // Reads at least one word to match the placeholder from load(), then resize drops it again
    // when n is 0.
    std::vector<uint32_t> out(std::max<size_t>(n, 1));
    dev->readBytes(omni, out.data(), out.size() * 4);
    out.resize(n);
    return out;
  }

  // Runs every step on the GPU and on `ref`, comparing after each.
  void runAll(VsmPages& ref, const Vantor::ComputePipeline& alloc, uint32_t limit) {
    // The model changes in place too: its table holds plain marks only until ref.clump(), so the
    // upload has to come first.
    load(ref);
    clump();
    ref.clump();
    {
      SCOPED_TRACE("after clumping");
      expectTable(ref);
      const Header h = header();
      for (int m = 0; m < 16; ++m) {
        EXPECT_EQ(h.pagePerMip[m], ref.pagePerMip[size_t(m)]) << "level " << m;
        const VsmPages::Bbox b{h.bbox[m][0], h.bbox[m][1], h.bbox[m][2], h.bbox[m][3]};
        EXPECT_TRUE(b == ref.bbox[size_t(m)]) << "box of level " << m;
      }
    }
    listPages();
    ref.listPages();
    {
      SCOPED_TRACE("after listing");
      const Header h = header();
      EXPECT_EQ(h.pageCount, ref.pageCount);
      EXPECT_EQ(h.pageOmniCount, ref.pageOmniCount);
      const std::vector<uint32_t> e = entries();
      // Only as many entries as the model listed are compared. A mismatch leaves runAll at once,
      // so placement and merging do not run on a wrong list.
      for (size_t i = 0; i < ref.list.size(); ++i) ASSERT_EQ(e[i], ref.list[i]) << "entry " << i;
    }
    allocate(alloc);
    // Must equal the limit built into the `alloc` shader, or the two sides place different numbers
    // of pages.
    ref.allocate(limit);
    {
      SCOPED_TRACE("after placement");
      expectTable(ref);
      EXPECT_EQ(header().pageCount, ref.pageCount);
      // Compares whole vectors, so the model's atlas must also have 4096 entries, and order counts
      // as well as content.
      EXPECT_EQ(entries(), ref.atlas);
      EXPECT_EQ(omniWords(ref.omni.size()), ref.omni);
    }
    merge();
    ref.merge();
    {
      SCOPED_TRACE("after merging");
      EXPECT_EQ(entries(), ref.atlas);
      // After merging, counterM holds the number of runs.
      EXPECT_EQ(header().counterM, ref.runs);
    }
  }
  void expectTable(const VsmPages& ref) {
    const std::vector<uint32_t> got = table();
    size_t bad                      = 0;
    // Stops after eight mismatches, so a step that goes wrong everywhere does not print thousands
    // of failures.
    for (size_t i = 0; i < Cells && bad < 8; ++i)
      if (got[i] != ref.tbl[i]) {
        ++bad;
        // std::hex comes after the coordinates, so those print in decimal and only the packed cell
        // words in hexadecimal.
        ADD_FAILURE() << "cell " << i % 32 << "," << (i / 32) % 32 << " level " << i / 1024 << ": " << std::hex
                      << got[i] << " want " << ref.tbl[i];
      }
  }

  bool supported = false;
  Vantor::ComputePipeline volumeIo;
  Vantor::StorageImage tbl, hiZ;
  // omni is created by load() with a size that fits the case, so the steps that bind it need
  // load() first.
  Vantor::StorageBuffer list, listTmp, omni;
};

// Packs a page's first cell as clumping leaves it: bit 0 for `prime`, the width from bit 1 and the
// height from bit 5. A 2 x 2 page gives 1 + 4 + 64 = 69, a 4 x 4 page 1 + 8 + 128 = 137. The width
// must stay below 16 to keep out of the height bits.
uint32_t cellOf(int w, int h, bool prime) {
  return (prime ? 1u : 0u) | uint32_t(w) << 1 | uint32_t(h) << 5;
}

// The whole table is compared with the model, and chosen cells with values written out by hand, so
// an error shared by shader and model still shows.
TEST_F(VsmPagesGpu, ClumpingFollowsTheMarksOfEachGroup) {
  struct Mark {
    int x, y;
  };
  // A page's first cell holds its cellOf word. Other cells it covers keep their mark: with (4, 6)
  // and (5, 7) marked, (5, 7) stays 1 and (5, 6) stays 0.
  struct Expect {
    int x, y, value;
  };
  // A 4 x 4 page takes more than four marks with both halves touched. Five marks in the upper half
  // fail that: (0, 0), (1, 0) and (0, 1) give one 2 x 2 page, while (2, 0) and (3, 0) have no mark
  // below them and stay single, three pages in all.
  const struct {
    const char* what;
    std::vector<Mark> marks;
    std::vector<Expect> cells;
    uint32_t pages;
  } cases[] = {
      {"a 2 x 2 marked only in its lower row: two single pages", {{4, 6}, {5, 6}},
       {{4, 6, int(cellOf(1, 1, true))}, {5, 6, int(cellOf(1, 1, true))}}, 2},
      {"a 2 x 2 with both rows marked: one page", {{4, 6}, {5, 7}},
       {{4, 6, int(cellOf(2, 2, true))}, {5, 6, 0}, {4, 7, 0}, {5, 7, 1}}, 1},
      {"four marks spread over a 4 x 4 group: no large page", {{0, 0}, {1, 1}, {2, 2}, {3, 3}},
       {{0, 0, int(cellOf(2, 2, true))}, {2, 2, int(cellOf(2, 2, true))}}, 2},
      {"five marks in both halves of a group: one 4 x 4 page", {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {3, 0}},
       {{0, 0, int(cellOf(4, 4, true))}, {3, 3, 1}, {1, 0, 0}}, 1},
      {"five marks in the upper half only: smaller pages", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}},
       {{0, 0, int(cellOf(2, 2, true))}, {2, 0, int(cellOf(1, 1, true))}, {3, 0, int(cellOf(1, 1, true))}}, 3},
      {"stripes start at the leftmost mark: an odd column still pairs up", {{7, 2}, {8, 3}},
       {{7, 2, int(cellOf(2, 2, true))}}, 1},
      {"a pair at the right edge still makes a 2 x 2 page; only its cells inside the table are written",
       {{31, 0}, {31, 1}}, {{31, 0, int(cellOf(2, 2, true))}, {31, 1, 1}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VsmPages ref;
    // Marks go to level 3 only, which the 3 * 1024 offset and the index of pagePerMip below rely
    // on.
    for (const Mark& m : c.marks) ref.mark(m.x, m.y, 3);
    load(ref);
    clump();
    ref.clump();
    expectTable(ref);
    const std::vector<uint32_t> got = table();
    for (const Expect& e : c.cells) EXPECT_EQ(got[size_t(3 * 1024 + e.y * 32 + e.x)], uint32_t(e.value)) << e.x << "," << e.y;
    EXPECT_EQ(header().pagePerMip[3], c.pages);
    EXPECT_EQ(ref.pagePerMip[3], c.pages);
  }
}

// Marks at random over the levels, at densities from sparse to full, with point-light requests.
TEST_F(VsmPagesGpu, EveryStepMatchesTheModelOverRandomTables) {
  // `percent` is the chance of each cell to be marked, so 0 marks none and 100 marks every one.
  // `levels` counts from level 0, and `faces` is a multiple of six, one word per face of each
  // light.
  const struct {
    const char* what;
    uint32_t percent;
    int levels;
    size_t faces;
  } cases[] = {
      {"empty tables", 0, 16, 0},
      {"sparse marks on a few levels and lights", 5, 4, 12},
      {"half marked", 50, 8, 30},
      {"every cell of every level: the atlas runs out of room", 100, 16, 6},
  };
  // A fixed seed gives the same tables on each run. It is not reset between cases, so changing one
  // case changes the random tables of those after it.
  uint32_t seed = 12345;
  auto rnd      = [&] {
    seed = seed * 1664525u + 1013904223u;
    // Drops the low bits, which repeat with short periods in a generator of this kind.
    return seed >> 8;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VsmPages ref;
    for (int m = 0; m < c.levels; ++m)
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
          if (rnd() % 100 < c.percent) ref.mark(x, y, m);
    // Pages per side of a face, limited to sizes the post-process leaves. 0 and 1 are listed twice
    // and so come up twice as often.
    const uint32_t requests[] = {0, 1, 2, 4, 0, 1};
    for (size_t i = 0; i < c.faces; ++i) ref.omni.push_back(requests[rnd() % 6]);
    runAll(ref, shaders->vsmAllocPages, 1024);
  }
}

// Beyond the placement limit the listed pages get no atlas space and no cells: they read as lit.
TEST_F(VsmPagesGpu, PagesBeyondThePlacementLimitLoseTheirCells) {
  // The limit of this variant is passed to the model as 6 below; the two must stay equal.
  const TestShader& p            = TestShader::vsm_alloc_pages_small_comp_sprv;
  const Vantor::ComputePipeline small = dev->pipeline(dev->shader(p.data, p.len));
  VsmPages ref;
  // Ten single pages on level 0 (one mark each, far apart) and two point-light faces.
  for (int i = 0; i < 10; ++i) ref.mark(i * 3, 20, 0);
  // Faces 0 and 5 of one light ask for pages, which are listed after the ten of level 0 and so
  // fall beyond the limit.
  ref.omni = {2, 0, 0, 0, 0, 1};
  runAll(ref, small, 6);
  const std::vector<uint32_t> got = table();
  // The limit takes the first six in list order: the level-0 pages come first.
  for (int i = 0; i < 10; ++i) {
    // Only bit 0 is tested here; runAll has already compared the full words with the model.
    const uint32_t c = got[size_t(20 * 32 + i * 3)];
    if (i < 6)
      EXPECT_EQ(c & 1u, 1u) << "page " << i;
    else
      EXPECT_EQ(c, 0u) << "page " << i;
  }
  // Faces that got no space lose their request as well, so both read 0 like the faces that asked
  // for nothing.
  EXPECT_EQ(omniWords(6), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0}));
}

}  // namespace
