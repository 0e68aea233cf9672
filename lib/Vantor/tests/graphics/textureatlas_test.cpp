/*
 * Tests how TextureAtlas packs sprites into RGBA8 pages, converts source formats, and hands pages
 * to the GPU. A load finds a free rectangle, copies the pixels into the page and returns a Sprite
 * that shares ownership of that rectangle; when its last copy goes, the space can be used again.
 * Pages are uploaded on demand through an Uploader, which a fake here stands in for. The last test
 * shares and drops sprites on several threads and then checks that the allocator's nodes were
 * given back.
 */
#include <Vantor/graphics/sprite.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/utility/log.h>

#include <vantor_kit/gpufakes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace Vantor;

namespace {

using NodePool = RectAllocator<TextureAtlas::MemoryProvider>::Node;

// Lays out 16-bit channels in the machine's own byte order, as they would lie in a pixmap's
// memory.
std::vector<uint8_t> bytes16(std::initializer_list<uint16_t> v) {
  std::vector<uint8_t> out(v.size() * 2);
  std::memcpy(out.data(), std::data(v), out.size());
  return out;
}

// Takes page coordinates and expects an RGBA8 page with tightly packed rows.
const uint8_t* pixelAt(const Pixmap& page, uint32_t x, uint32_t y) {
  return static_cast<const uint8_t*>(page.data()) + (size_t(y) * page.w() + x) * 4;
}

TEST(TextureAtlas, PlacesSpritesOnPages) {
  TextureAtlas atlas;
  // Large enough for the biggest image loaded below, so the same zeros serve each load.
  const std::vector<uint8_t> px(600 * 512 * 4, 0);

  Sprite a = atlas.load(px.data(), 10, 20, TextureFormat::RGBA8);
  EXPECT_EQ(atlas.pageCount(), 1u);
  EXPECT_EQ(a.size(), Size(10, 20));
  // The rectangle mixes two things: x and y place the sprite, while width and height are those of
  // the whole page, not of the 10 by 20 sprite.
  EXPECT_EQ(a.pageRect(), Rect(0, 0, 512, 512));
  EXPECT_EQ(a.pageImage().w(), 512u);
  EXPECT_EQ(a.pageImage().format(), TextureFormat::RGBA8);

  Sprite b = atlas.load(px.data(), 10, 20, TextureFormat::RGBA8);
  EXPECT_EQ(b.pageRect(), Rect(0, 20, 512, 512));
  EXPECT_EQ(b.pageId(), a.pageId());

  Sprite wide = atlas.load(px.data(), 600, 100, TextureFormat::RGBA8);
  // An image wider than 512 gets a page widened to fit, while the height stays at 512.
  EXPECT_EQ(wide.pageRect(), Rect(0, 0, 600, 512));
  EXPECT_NE(wide.pageId(), a.pageId());

  // Needs a full 512 by 512 area; both earlier pages are partly taken, so a third page is made.
  Sprite whole = atlas.load(px.data(), 512, 512, TextureFormat::RGBA8);
  EXPECT_EQ(whole.pageRect(), Rect(0, 0, 512, 512));
  EXPECT_EQ(atlas.pageCount(), 3u);
  void* wholePage = whole.pageId();
  // Dropping the sprite frees its rectangle but not the page, so the next load of this size lands
  // on the same page.
  whole           = Sprite();
  EXPECT_EQ(atlas.load(px.data(), 512, 512, TextureFormat::RGBA8).pageId(), wholePage);
  EXPECT_EQ(atlas.pageCount(), 3u);

  // A zero side gives an empty sprite that belongs to no page and adds none to the atlas.
  for (auto [w, h] : {std::pair{0u, 4u}, {4u, 0u}}) {
    Sprite e = atlas.load(px.data(), w, h, TextureFormat::RGBA8);
    EXPECT_TRUE(e.isEmpty());
    EXPECT_EQ(e.size(), Size(0, 0));
    EXPECT_EQ(e.pageId(), nullptr);
    EXPECT_EQ(e.pageRect(), Rect());
    EXPECT_TRUE(e.pageImage().isEmpty());
  }
  EXPECT_EQ(atlas.pageCount(), 3u);
}

TEST(TextureAtlas, CopiesShareAndMovesTransferTheRectangle) {
  TextureAtlas atlas;
  const uint8_t glyph[4] = {1, 2, 3, 4};
  Sprite a               = atlas.load(glyph, 2, 2, TextureFormat::R8);
  Sprite copy            = a;
  EXPECT_EQ(copy.pageRect(), a.pageRect());
  Sprite moved = std::move(a);
  EXPECT_TRUE(a.isEmpty());
  EXPECT_EQ(a.size(), Size(0, 0));
  EXPECT_EQ(moved.size(), Size(2, 2));
  moved = Sprite();
  // The copy still holds (0, 0): a new glyph goes elsewhere.
  EXPECT_NE(atlas.load(glyph, 2, 2, TextureFormat::R8).pageRect(), copy.pageRect());
  // The last share of (0, 0) goes here, and the temporary sprite above is already gone, so the
  // corner is free again.
  copy = Sprite();
  EXPECT_EQ(atlas.load(glyph, 2, 2, TextureFormat::R8).pageRect(), Rect(0, 0, 512, 512));
}

// One channel becomes white with that value as alpha, two become grey plus alpha, and three get
// alpha 255. Channels of 16 bits keep their high byte: 0x80ff turns into 0x80. Float and
// compressed sources leave zeros.
TEST(TextureAtlas, ConvertsEveryFormatIntoExactlyItsRectangle) {
  struct Case {
    TextureFormat frm;
    std::vector<uint8_t> row;  // two source pixels; the image is this row twice
    std::vector<uint8_t> out;  // the two page pixels
  };
  const Case cases[] = {
      {TextureFormat::R8, {128, 7}, {255, 255, 255, 128, 255, 255, 255, 7}},
      {TextureFormat::RG8, {10, 20, 30, 40}, {10, 10, 10, 20, 30, 30, 30, 40}},
      {TextureFormat::RGB8, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 255, 4, 5, 6, 255}},
      {TextureFormat::RGBA8, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {TextureFormat::R16, bytes16({0x80ff, 0x0102}), {255, 255, 255, 0x80, 255, 255, 255, 0x01}},
      {TextureFormat::RG16,
       bytes16({0x1234, 0xabcd, 0x5600, 0x78ff}),
       {0x12, 0x12, 0x12, 0xab, 0x56, 0x56, 0x56, 0x78}},
      {TextureFormat::RGB16,
       bytes16({0x1100, 0x2201, 0x33ff, 0x4400, 0x5500, 0x6600}),
       {0x11, 0x22, 0x33, 255, 0x44, 0x55, 0x66, 255}},
      {TextureFormat::RGBA16,
       bytes16({0x11aa, 0x22bb, 0x33cc, 0x44dd, 0x55ee, 0x66ff, 0x7700, 0x8801}),
       {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
      {TextureFormat::R32F, std::vector<uint8_t>(8, 0x3f), {0, 0, 0, 0, 0, 0, 0, 0}},
      {TextureFormat::DXT1, std::vector<uint8_t>(8, 0x5a), {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(formatName(c.frm));
    std::vector<uint8_t> src = c.row;
    // Repeats the row, making a 2 by 2 image whose two lines must come out the same.
    src.insert(src.end(), c.row.begin(), c.row.end());
    // The target at (3, 1) leaves free pixels on each side, so a write outside the rectangle would
    // turn up as a nonzero byte.
    Pixmap page(6, 4, TextureFormat::RGBA8);
    TextureAtlas::copyInto(page, 3, 1, src.data(), 2, 2, c.frm);
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 6; ++x) {
        const uint8_t* p = pixelAt(page, x, y);
        const bool in    = x >= 3 && x < 5 && y >= 1 && y < 3;
        for (int k = 0; k < 4; ++k) {
          const uint8_t want = in ? c.out[(x - 3) * 4 + k] : 0;
          ASSERT_EQ(p[k], want) << "pixel " << x << "," << y << " channel " << k;
        }
      }
  }
}

TEST(TextureAtlas, LoadWritesTheGlyphAtItsPlaceAndCompressedImagesOnlyLog) {
  std::vector<std::string> lines;
  Log::setOutputCallback([&](Log::Mode mode, const char* text) {
    if (mode == Log::Debug) lines.emplace_back(text);
  });
  // The callback refers to the local vector and stays installed globally, so it must be removed
  // even when an ASSERT returns early. Being declared after the vector, this guard runs before the
  // vector is destroyed.
  struct Uninstall {
    ~Uninstall() { Log::setOutputCallback(nullptr); }
  } uninstall;

  TextureAtlas atlas;
  // Takes the top 20 rows of the page's left edge, so the next glyph lands at a place other than
  // the origin.
  const uint8_t first[10 * 20] = {};
  Sprite a                     = atlas.load(first, 10, 20, TextureFormat::R8);
  const uint8_t glyph[1]       = {128};
  Sprite g                     = atlas.load(glyph, 1, 1, TextureFormat::R8);
  ASSERT_EQ(g.pageRect(), Rect(0, 20, 512, 512));
  const uint8_t* p = pixelAt(g.pageImage(), 0, 20);
  EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{255, 255, 255, 128}));
  EXPECT_TRUE(lines.empty());

  // The nonzero fill shows that the compressed bytes are not copied: the sprite gets its 8 by 8
  // place, but alpha there stays zero.
  Pixmap dxt(8, 8, TextureFormat::DXT5);
  std::memset(dxt.data(), 0xee, dxt.dataSize());
  Sprite d = atlas.load(dxt);
  EXPECT_EQ(d.size(), Size(8, 8));
  const Rect r = d.pageRect();
  for (int y = r.y; y < r.y + 8; ++y)
    for (int x = r.x; x < r.x + 8; ++x) ASSERT_EQ(pixelAt(d.pageImage(), x, y)[3], 0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("compressed sprites are not implemented"), std::string::npos);
}

// Records the order of waits and uploads and what each upload was given.
struct CountingUploader : Sprite::Uploader {
  void waitIdle() override { calls += 'w'; }
  Texture2d texture(const Pixmap& pm, bool mips) override {
    calls += 't';
    // Keeps a copy of the page as uploaded, so later checks see what the device was given at that
    // moment.
    given    = pm;
    withMips = mips;
    return Texture2d(
        AbstractGraphicsApi::PTexture(new vantor_kit::FakeTexture(&counters, 1, NonUniqResId(1))),
        int(pm.w()), int(pm.h()), 1, pm.format());
  }

  std::string calls;
  Pixmap given;
  // Starts as true so that a false after an upload must have come from the atlas.
  bool withMips = true;
  vantor_kit::FakeCounters counters;
};

TEST(TextureAtlas, PagesUploadOnceAfterTheirChangesAndAfterTheDeviceIsIdle) {
  // Declared outside the atlas's scope because the fake textures report their destruction to its
  // counters.
  CountingUploader dev;
  {
    TextureAtlas atlas;
    const uint8_t a[3] = {200, 200, 200}, b[1] = {100};
    Sprite sa = atlas.load(a, 1, 1, TextureFormat::R8);
    Sprite sb = atlas.load(b, 1, 1, TextureFormat::R8);

    const Texture2d& t = sa.pageRawData(dev);
    EXPECT_EQ(dev.calls, "wt");
    EXPECT_EQ(t.size(), Size(512, 512));
    EXPECT_EQ(t.format(), TextureFormat::RGBA8);
    EXPECT_FALSE(dev.withMips);
    // The upload carries both loads.
    EXPECT_EQ(pixelAt(dev.given, 0, 0)[3], 200);
    EXPECT_EQ(pixelAt(dev.given, 0, 1)[3], 100);

    // Both sprites lie on one page, so the second request returns the same texture without a wait
    // or an upload.
    EXPECT_EQ(&sb.pageRawData(dev), &t);
    EXPECT_EQ(dev.calls, "wt");

    // A load marks the page again; the old texture goes once the new one replaces it.
    Sprite sc = atlas.load(a, 3, 1, TextureFormat::R8);
    ASSERT_EQ(sc.pageId(), sa.pageId());
    sc.pageRawData(dev);
    EXPECT_EQ(dev.calls, "wtwt");
    EXPECT_EQ(dev.counters.destroyed.load(), 1);

    // Other pages keep their own marks.
    std::vector<uint8_t> big(600 * 4, 1);
    // Too wide for the first page, so it opens a second one and leaves the first page's texture
    // current.
    Sprite other = atlas.load(big.data(), 600, 1, TextureFormat::R8);
    sa.pageRawData(dev);
    EXPECT_EQ(dev.calls, "wtwt");
    EXPECT_EQ(other.pageRawData(dev).w(), 600);
    EXPECT_EQ(dev.calls, "wtwtwt");

    // The reference is used after the temporary sprite has gone, so it must refer to something the
    // sprite does not own.
    const Texture2d& none = Sprite().pageRawData(dev);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(dev.calls, "wtwtwt");
  }
  // The atlas gives its page textures back with its pages.
  EXPECT_EQ(dev.counters.destroyed.load(), 3);
}

TEST(TextureAtlas, SpritesSharedAcrossThreadsStaySound) {
  auto& pool        = NodePool::allocator();
  // The node pool is shared by the whole process, so the counts below are taken relative to this
  // one.
  const size_t base = pool.takenCount();
  TextureAtlas atlas;
  const uint8_t glyph[12 * 16] = {};

  std::vector<Sprite> held;
  std::vector<Rect> where;
  for (int i = 0; i < 64; ++i) {
    held.push_back(atlas.load(glyph, 12, 16, TextureFormat::R8));
    where.push_back(held.back().pageRect());
  }
  // 64 sprites and their splits need more nodes than one 32-slot block has.
  EXPECT_GE(pool.takenCount() - base, 64u);
  EXPECT_GE(pool.blockCount(), 2u);

  constexpr int kThreads = 4;
  std::vector<std::thread> th;
  for (int t = 0; t < kThreads; ++t)
    th.emplace_back([&, t] {
      // A fixed seed per thread makes each thread's choices repeatable, though not the way the
      // threads interleave.
      std::mt19937 rng{uint32_t(t)};
      for (int round = 0; round < 200; ++round) {
        std::vector<Sprite> mine;
        for (size_t i = rng() % 8; i < held.size(); i += 1 + rng() % 5) {
          // The threads read held without a lock, which works because it is not changed until they
          // have been joined; just the share counts are contended.
          mine.push_back(held[i]);
          mine.push_back(mine.back());
        }
        // Shuffling makes the copies go in an order unrelated to the one they were made in.
        std::shuffle(mine.begin(), mine.end(), rng);
        while (!mine.empty()) mine.pop_back();
      }
    });
  // Loading goes on while the other threads share and drop sprites.
  for (int i = 0; i < 300; ++i) {
    Sprite s = atlas.load(glyph, 1 + i % 12, 1 + i % 16, TextureFormat::R8);
    for (size_t k = 0; k < held.size(); ++k)
      if (s.pageId() == held[k].pageId()) {
        const Rect a = s.pageRect(), b = where[k];
        // Two rectangles are disjoint when one ends at or before the other begins on either axis;
        // the held sprites are 12 by 16. An overlap would mean that a rectangle still in use had
        // been given out.
        ASSERT_TRUE(a.x + s.w() <= b.x || b.x + 12 <= a.x || a.y + s.h() <= b.y || b.y + 16 <= a.y);
      }
  }
  for (auto& x : th) x.join();

  for (size_t i = 0; i < held.size(); ++i) EXPECT_EQ(held[i].pageRect(), where[i]);
  const size_t pages = atlas.pageCount();
  held.clear();
  // With no sprite left, the splits have been merged back and each page keeps a single node, so a
  // leaked or doubly freed node would change the count.
  EXPECT_EQ(pool.takenCount() - base, pages);
  // The first page is whole again, so the next sprite starts at its corner.
  EXPECT_EQ(atlas.load(glyph, 12, 16, TextureFormat::R8).pageRect(), Rect(0, 0, 512, 512));
}

}  // namespace
