#include "scenedrawingfixture.h"

#include "graphics/instancestorage.h"
#include "instancestorageaccess.h"

#include <game_kit/threadnames.h>

#include <gtest/gtest.h>

#include <Vantor/exceptions/errors.h>

#include <chrono>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

namespace {

using Access = InstanceStorageAccess;
using Vantor::Matrix4x4;

std::vector<size_t> dirtyBlocks(const InstanceStorage& s) {
  std::vector<size_t> out;
  const auto& m = Access::mask(s);
  for (size_t w = 0; w < m.size(); ++w)
    for (size_t b = 0; b < 32; ++b)
      if ((m[w] >> b) & 1u) out.push_back(w * 32 + b);
  return out;
}

Matrix4x4 translation(float x, float y, float z) {
  Matrix4x4 m = Matrix4x4::mkIdentity();
  m.translate(x, y, z);
  return m;
}

}  // namespace

TEST(InstanceStorage, AllocationRoundsToPowersOfTwoBehindTheIdentity) {
  struct Case {
    size_t request;
    size_t reserved;
  };
  const Case cases[] = {{0, 0}, {1, 64}, {64, 64}, {65, 128}, {200, 256}, {1000, 1024}};
  for (const Case& c : cases) {
    InstanceStorage s;
    InstanceStorage::Id id = s.alloc(c.request);
    EXPECT_EQ(id.size(), c.reserved) << c.request;
    EXPECT_EQ(id.asize(), c.request) << c.request;
    // The identity record at the front is never handed out.
    EXPECT_EQ(id.byteOffset(), c.request == 0 ? 0u : 64u) << c.request;
    EXPECT_EQ(Access::cpu(s).size(), 64 + c.reserved) << c.request;
  }
  InstanceStorage s;
  Matrix4x4 front;
  std::memcpy(&front, Access::cpu(s).data(), sizeof(front));
  EXPECT_EQ(front, Matrix4x4::mkIdentity());
}

TEST(InstanceStorage, FreeRangesServeExactFitThenSmallestLargerThenGrowth) {
  InstanceStorage s;
  // Heap after the identity: a(128) b(64) c(256) d(64) e(64); freeing b, c and e leaves three
  // separate holes of 64 (b), 256 (c) and 64 (e).
  auto a = s.alloc(128);
  auto b = s.alloc(64);
  auto c = s.alloc(256);
  auto d = s.alloc(64);
  auto e = s.alloc(64);
  const size_t cAt = c.byteOffset(), bAt = b.byteOffset(), end = Access::cpu(s).size();
  { auto drop = std::move(c); }
  { auto drop = std::move(b); }
  // b's range ends where c's free range begins: they merge into one of 320 bytes.
  ASSERT_EQ(Access::freeList(s).size(), 1u);
  EXPECT_EQ(Access::freeList(s)[0].begin, bAt);
  EXPECT_EQ(Access::freeList(s)[0].size, 320u);

  // Nothing of 128 exactly: the smallest larger range gives its front.
  auto f = s.alloc(100);
  EXPECT_EQ(f.byteOffset(), bAt);
  EXPECT_EQ(Access::freeList(s)[0].begin, bAt + 128);
  EXPECT_EQ(Access::freeList(s)[0].size, 192u);

  { auto drop = std::move(e); }
  ASSERT_EQ(Access::freeList(s).size(), 2u);
  // An exact fit (e's 64) wins over the front of the 192 that comes first in the list.
  auto g = s.alloc(10);
  EXPECT_EQ(g.byteOffset(), end - 64);
  // No range large enough: the heap grows, zeroed.
  auto h = s.alloc(512);
  EXPECT_EQ(h.byteOffset(), end);
  EXPECT_EQ(Access::cpu(s).size(), end + 512);
  for (size_t i = end; i < end + 512; ++i) ASSERT_EQ(Access::cpu(s)[i], 0u);
  (void)a;
  (void)cAt;
  (void)d;
}

TEST(InstanceStorage, FreeingBetweenTwoFreeRangesMergesWithOneOnly) {
  InstanceStorage s;
  auto a = s.alloc(64);
  auto b = s.alloc(64);
  auto c = s.alloc(64);
  auto keep = s.alloc(64);
  { auto drop = std::move(a); }
  { auto drop = std::move(c); }
  ASSERT_EQ(Access::freeList(s).size(), 2u);
  { auto drop = std::move(b); }
  const auto& list = Access::freeList(s);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].begin, 64u);
  EXPECT_EQ(list[0].size, 128u);
  EXPECT_EQ(list[1].begin, 192u);
  EXPECT_EQ(list[1].size, 64u);
  (void)keep;
}

TEST(InstanceStorage, ReallocKeepsMovesOrReleases) {
  InstanceStorage s;
  auto empty = s.alloc(0);
  EXPECT_FALSE(s.realloc(empty, 0));

  auto id = s.alloc(128);
  const Matrix4x4 m = translation(1, 2, 3);
  id.set(m, 1);
  const size_t at = id.byteOffset();
  // Within the reserved 128 bytes only the requested size changes.
  EXPECT_FALSE(s.realloc(id, 100));
  EXPECT_EQ(id.asize(), 100u);
  EXPECT_FALSE(s.realloc(id, 128));
  EXPECT_EQ(id.byteOffset(), at);
  EXPECT_EQ(id.asize(), 128u);

  (void)Access::buildPatch(s);
  EXPECT_TRUE(s.realloc(id, 129));
  EXPECT_NE(id.byteOffset(), at);
  EXPECT_EQ(id.size(), 256u);
  Matrix4x4 moved;
  std::memcpy(&moved, Access::cpu(s).data() + id.byteOffset() + 64, sizeof(moved));
  EXPECT_EQ(moved, m);
  // The copied 128 bytes are marked at the new place.
  EXPECT_EQ(dirtyBlocks(s), (std::vector<size_t>{id.byteOffset() / 64, id.byteOffset() / 64 + 1}));
  // The old range went back to the free list.
  ASSERT_FALSE(Access::freeList(s).empty());
  EXPECT_EQ(Access::freeList(s)[0].begin, at);

  EXPECT_TRUE(s.realloc(id, 0));
  EXPECT_EQ(id.byteOffset(), 0u);
  EXPECT_EQ(id.asize(), 0u);
  EXPECT_FALSE(s.realloc(id, 0));

  // An empty handle taking a size becomes a range of this storage.
  InstanceStorage::Id none;
  EXPECT_TRUE(s.realloc(none, 64));
  EXPECT_FALSE(none.isEmpty());
}

TEST(InstanceStorage, SetMarksOnlyWhatChanged) {
  InstanceStorage s;
  auto id = s.alloc(256);
  (void)Access::buildPatch(s);
  const size_t first = id.byteOffset() / 64;
  const Matrix4x4 m[4] = {translation(1, 0, 0), translation(2, 0, 0), translation(3, 0, 0), translation(4, 0, 0)};

  struct Step {
    const char* what;
    std::function<void()> write;
    std::vector<size_t> marked;
  };
  uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const Step steps[] = {
      {"matrix array", [&] { id.set(m); }, {first, first + 1, first + 2, first + 3}},
      {"matrix array again marks again", [&] { id.set(m); }, {first, first + 1, first + 2, first + 3}},
      {"same matrix at an offset", [&] { id.set(m[2], 2); }, {}},
      {"new matrix at an offset", [&] { id.set(m[0], 3); }, {first + 3}},
      {"same raw bytes", [&] { id.set(&m[1], 64, 64); }, {}},
      {"aligned raw bytes", [&] { id.set(bytes, 128, 8); }, {first + 2}},
      {"unaligned raw across a block edge", [&] { id.set(bytes, 60, 8); }, {first, first + 1}},
  };
  for (const Step& st : steps) {
    st.write();
    EXPECT_EQ(dirtyBlocks(s), st.marked) << st.what;
    (void)Access::buildPatch(s);
  }

  // An empty handle and a zero-sized range write nothing.
  InstanceStorage::Id none;
  none.set(m[0], 0);
  auto zero = s.alloc(0);
  zero.set(m);
  EXPECT_TRUE(dirtyBlocks(s).empty());
}

TEST(InstanceStorage, PatchCutsRunsIntoPiecesOfAtMost256Bytes) {
  InstanceStorage s;
  auto a = s.alloc(512);   // blocks 1..8
  auto b = s.alloc(4096);  // blocks 9..72, reaches into the third mask word
  (void)Access::buildPatch(s);

  std::vector<Matrix4x4> mats(8);
  for (size_t i = 0; i < 8; ++i) mats[i] = translation(float(i + 1), 0, 0);
  // Five dirty blocks in a row: 2..6.
  for (size_t i = 1; i < 6; ++i) a.set(mats[i], i);
  // A lone block far behind a clean mask word: block 70.
  b.set(mats[7], 61);

  ASSERT_EQ(Access::buildPatch(s), 3u);
  EXPECT_TRUE(dirtyBlocks(s).empty());
  const auto& patch = Access::patch(s);
  ASSERT_EQ(patch.size(), 36u + 256 + 64 + 64);
  uint32_t table[9];
  std::memcpy(table, patch.data(), sizeof(table));
  // Words: destination, source (behind the 9-word table), size.
  const uint32_t expect[9] = {2 * 16, 9, 64, 6 * 16, 9 + 64, 16, 70 * 16, 9 + 80, 16};
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(table[i], expect[i]) << i;
  for (size_t p = 0; p < 3; ++p) {
    const size_t dst = table[p * 3] * 4, src = table[p * 3 + 1] * 4, n = table[p * 3 + 2] * 4;
    EXPECT_EQ(std::memcmp(patch.data() + src, Access::cpu(s).data() + dst, n), 0) << p;
  }
  // Nothing dirty: no paths.
  EXPECT_EQ(Access::buildPatch(s), 0u);
}

TEST(InstanceStorage, UploadThreadIsNamedAndStopsPromptly) {
  // Its name, "InstanceStorage upload", as the system keeps it: Linux cuts it to 15 bytes.
  auto count = [] {
    size_t n = 0;
    for (auto& s : game_kit::processThreadNames()) n += s.rfind("InstanceStorage", 0) == 0 ? 1 : 0;
    return n;
  };
  const size_t before = count();
  const auto start    = std::chrono::steady_clock::now();
  {
    InstanceStorage s;
    // The name is set by the thread itself; give it a moment.
    for (int i = 0; i < 200 && count() == before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(count(), before + 1);
    s.join();
  }
  EXPECT_EQ(count(), before);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(SceneDrawingGpu, InstanceStorageCommitsWholeOnAStepAndPatchesWithin) {
  InstanceStorage s;
  auto run = [&](uint8_t fId) {
    Vantor::CommandBuffer cmd = dev->commandBuffer();
    bool whole = false;
    {
      auto enc = cmd.startEncoding(*dev);
      whole    = s.commit(enc, fId);
    }
    s.join();
    dev->submit(cmd).wait();
    return whole;
  };
  auto gpuMatchesCpu = [&] {
    std::vector<uint8_t> gpu(Access::cpu(s).size());
    dev->readBytes(s.ssbo(), gpu.data(), gpu.size());
    return gpu == Access::cpu(s);
  };

  // 64 + 3968 = 4032 bytes: still one step.
  auto a = s.alloc(2048);
  auto b = s.alloc(1024);
  auto c = s.alloc(512);
  auto d = s.alloc(256);
  auto e = s.alloc(128);
  ASSERT_EQ(Access::cpu(s).size(), 4032u);
  a.set(translation(5, 6, 7), 3);
  EXPECT_TRUE(run(0));
  EXPECT_EQ(s.ssbo().byteSize(), 4096u);
  EXPECT_TRUE(gpuMatchesCpu());

  // An idle commit records nothing and leaves the thread idle.
  EXPECT_FALSE(run(1));
  EXPECT_EQ(Access::uploadState(s), -1);

  // Changes within the step travel as a patch, through both frame slots.
  b.set(translation(1, 1, 1), 2);
  for (size_t i = 0; i < 5; ++i) c.set(translation(float(i), 2, 0), i);
  EXPECT_FALSE(run(1));
  EXPECT_TRUE(gpuMatchesCpu());
  d.set(translation(9, 9, 9), 0);
  EXPECT_FALSE(run(0));
  EXPECT_TRUE(gpuMatchesCpu());

  // 4032 -> 4160 bytes crosses the step: re-made and uploaded whole.
  auto f = s.alloc(128);
  f.set(translation(3, 3, 3), 1);
  EXPECT_TRUE(run(1));
  EXPECT_EQ(s.ssbo().byteSize(), 8192u);
  EXPECT_TRUE(gpuMatchesCpu());
  // Growth within the new step does not re-make it.
  auto g = s.alloc(64);
  g.set(translation(4, 4, 4), 0);
  EXPECT_FALSE(run(0));
  EXPECT_EQ(s.ssbo().byteSize(), 8192u);
  EXPECT_TRUE(gpuMatchesCpu());
  (void)e;
}

namespace {

// A device whose storage buffers end at 8 KiB.
class InstanceStorageSmallDevice : public SceneDrawingFake {
 public:
  static void SetUpTestSuite() { ssboLimit = 8192; }
  static void TearDownTestSuite() { ssboLimit = 0; }
};

}  // namespace

TEST_F(InstanceStorageSmallDevice, ARefusedBufferLeavesMirrorAndMarksAsTheyWere) {
  InstanceStorage s;
  auto a = s.alloc(2048);
  record([&](auto& enc) { EXPECT_TRUE(s.commit(enc, 0)); });
  s.join();
  EXPECT_EQ(s.ssbo().byteSize(), 4096u);

  auto big = s.alloc(8192);
  a.set(translation(1, 2, 3), 0);
  const auto before = Access::cpu(s);
  const auto marks  = Access::mask(s);
  record([&](auto& enc) {
    try {
      s.commit(enc, 1);
      ADD_FAILURE() << "a buffer past the device's limit was made";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), Vantor::make_error_code(Vantor::GraphicsErrc::TooLargeBuffer));
    }
  });
  EXPECT_EQ(Access::cpu(s), before);
  EXPECT_EQ(Access::mask(s), marks);
  EXPECT_EQ(s.ssbo().byteSize(), 4096u);
  (void)big;
}
