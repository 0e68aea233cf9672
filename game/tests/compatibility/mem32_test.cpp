#include "game/compatibility/mem32.h"

#include <game_kit/logcapture.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Mode = Vantor::Log::Mode;

std::string hexPtr(uint32_t a) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "0x%016x", a);
  return buf;
}

bool zeros(Mem32& m, uint32_t at, uint32_t n) {
  const auto* p = static_cast<const uint8_t*>(m.deref(at, n));
  if (p == nullptr) return false;
  for (uint32_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

TEST(Mem32, FreshSpaceAndFirstFit) {
  Mem32 m;
  ASSERT_EQ(m.regions().size(), 1u);
  EXPECT_EQ(m.regions()[0].address, 0x1000u);
  EXPECT_EQ(m.regions()[0].size, 0x80000000u);
  EXPECT_EQ(m.regions()[0].status, Mem32::S_Unused);
  EXPECT_EQ(m.translate(0), nullptr);

  EXPECT_EQ(m.alloc(5), 0x1000u);
  EXPECT_EQ(m.alloc(1), 0x1008u);
  EXPECT_TRUE(zeros(m, 0x1000, 8));
  EXPECT_TRUE(zeros(m, 0x1008, 8));
  // Rounded, so the 6th to 8th bytes of the first block are its own.
  m.writeInt(0x1004, 0x01020304);
  EXPECT_EQ(m.readInt(0x1004), 0x01020304);
  EXPECT_EQ(m.readInt(0x1008), 0);
}

TEST(Mem32, LoggedFailures) {
  // Each failure answers neutrally and names the address in the log's pointer form.
  game_kit::LogCapture log;
  Mem32 m;
  const uint32_t a = m.alloc(8);
  struct Case {
    std::function<void()> op;
    std::string line;
  } cases[] = {
      {[&] { EXPECT_EQ(m.readInt(0xBAD40000), 0); },
       "mem_readint:  address translation failure: " + hexPtr(0xBAD40000)},
      {[&] { m.writeInt(0x5000, 1); }, "mem_writeint: address translation failure: " + hexPtr(0x5000)},
      {[&] { EXPECT_EQ(m.deref(0x5000, 4), nullptr); },
       "deref: address translation failure: " + hexPtr(0x5000)},
      {[&] { EXPECT_EQ(m.deref(a, 9), nullptr); }, "deref: memmory block is too small: " + hexPtr(a) + " 9"},
      {[&] { EXPECT_EQ(m.derefv(a + 4, 5), nullptr); },
       "deref: memmory block is too small: " + hexPtr(a + 4) + " 5"},
      {[&] { m.copyBytes(0x5000, a, 4); }, "mem_copybytes: address translation failure: " + hexPtr(0x5000)},
      {[&] { m.copyBytes(a, 0x5000, 4); }, "mem_copybytes: address translation failure: " + hexPtr(0x5000)},
      {[&] { m.free(a + 4); }, "mem_free: heap block wan't allocated by script: " + hexPtr(a + 4)},
      {[&] { EXPECT_EQ(m.realloc(0x5000, 8), 0u); },
       "realloc: address translation failure: " + hexPtr(0x5000)},
      // A 4-byte access that runs past its block's end is refused, not read from beyond it.
      {[&] { EXPECT_EQ(m.readInt(a + 6), 0); }, "deref: memmory block is too small: " + hexPtr(a + 6) + " 4"},
      {[&] { m.writeInt(a + 5, -1); }, "deref: memmory block is too small: " + hexPtr(a + 5) + " 4"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.line);
    log.clear();
    c.op();
    EXPECT_TRUE(log.has(Mode::Error, c.line));
  }
  EXPECT_TRUE(zeros(m, a, 8));
  // A failed realloc gives its first-fit split back: the space is one used block and the rest.
  EXPECT_EQ(m.regions().size(), 2u);
}

TEST(Mem32, PinsAndFixedAddresses) {
  game_kit::LogCapture log;
  Mem32 m;
  uint8_t object[396] = {};
  const uint32_t at   = m.pin(object, sizeof(object), "object");
  EXPECT_EQ(at, 0x1000u);
  // The rounding rest behind the 396 bytes belongs to no block, and the next block starts at 400.
  EXPECT_EQ(m.translate(at + 396), nullptr);
  EXPECT_NE(m.translate(at + 395), nullptr);
  EXPECT_EQ(m.alloc(4), 0x1000u + 400);
  object[8] = 7;
  EXPECT_EQ(m.readInt(at + 8), 7);
  m.writeInt(at + 12, 0x11223344);
  EXPECT_EQ(object[12], 0x44);

  // Fixed blocks are exactly as long as asked, split out of free space on both sides.
  EXPECT_EQ(m.alloc(0x20000, 5, "five"), 0x20000u);
  EXPECT_EQ(m.translate(0x20005), nullptr);
  EXPECT_EQ(m.translate(0x20004)->size, 5u);

  // Inside a used block: logged and thrown.
  log.clear();
  uint32_t word = 0;
  EXPECT_THROW(m.pin(&word, 0x20001, 4, "x"), std::bad_alloc);
  EXPECT_TRUE(log.has(Mode::Error, "DMA: failed to pin a 4 bytes of memory: block is in use"));
  // Outside the space: no region holds it, thrown without a line.
  log.clear();
  EXPECT_THROW(m.pin(&word, 0x80000F00, 0x200, "x"), std::bad_alloc);
  EXPECT_THROW(m.alloc(0x800, 4, "below"), std::bad_alloc);
  EXPECT_TRUE(log.lines().empty());
  // A pinned object is no script block: neither freed nor moved.
  m.free(at);
  EXPECT_TRUE(log.has(Mode::Error, "mem_free: heap block wan't allocated by script: " + hexPtr(at)));
  EXPECT_EQ(m.realloc(at, 800), 0u);
  EXPECT_EQ(m.readInt(at + 8), 7);
}

TEST(Mem32, FreeMergesAndReallocKeepsContents) {
  game_kit::LogCapture log;
  Mem32 m;
  const uint32_t a = m.alloc(16);
  const uint32_t b = m.alloc(16);
  const uint32_t c = m.alloc(16);
  m.free(0);
  EXPECT_TRUE(log.lines().empty());
  m.free(a);
  m.free(b);
  // One free region where both were, then c, then the rest.
  ASSERT_EQ(m.regions().size(), 3u);
  EXPECT_EQ(m.regions()[0].size, 32u);
  EXPECT_EQ(m.regions()[1].address, c);

  Mem32 r;
  const uint32_t z = r.realloc(0, 10);
  EXPECT_NE(z, 0u);
  EXPECT_EQ(r.translate(z)->size, 16u);
  EXPECT_TRUE(zeros(r, z, 16));
  r.writeInt(z, 42);
  // Shrinking stays; growing into the free space behind stays too.
  EXPECT_EQ(r.realloc(z, 8), z);
  EXPECT_EQ(r.translate(z)->size, 8u);
  EXPECT_EQ(r.realloc(z, 24), z);
  EXPECT_EQ(r.readInt(z), 42);
  EXPECT_TRUE(zeros(r, z + 8, 16));
  // With a used block behind it the block moves, contents kept, the added bytes zero.
  const uint32_t blocker = r.alloc(8);
  r.writeInt(z + 20, 9);
  const uint32_t moved = r.realloc(z, 40);
  EXPECT_NE(moved, z);
  EXPECT_NE(moved, 0u);
  EXPECT_EQ(r.readInt(moved), 42);
  EXPECT_EQ(r.readInt(moved + 20), 9);
  EXPECT_TRUE(zeros(r, moved + 24, 16));
  EXPECT_EQ(r.translate(z), nullptr);
  EXPECT_NE(r.translate(blocker), nullptr);
}

TEST(Mem32, CopyClampsAndMovesWithinABlock) {
  game_kit::LogCapture log;
  Mem32 m;
  const uint32_t src   = m.alloc(16);
  const uint32_t dst   = m.alloc(8);
  const uint32_t guard = m.alloc(8);
  for (uint32_t i = 0; i < 16; i += 4) m.writeInt(src + i, int32_t(0x10 + i));
  m.copyBytes(src, dst, 16);
  EXPECT_TRUE(log.has(Mode::Error, "mem_copybytes: copy-size exceed destination block size: 16"));
  EXPECT_EQ(m.readInt(dst), 0x10);
  EXPECT_EQ(m.readInt(dst + 4), 0x14);
  // The block behind the destination is untouched.
  EXPECT_EQ(m.readInt(guard), 0);

  log.clear();
  m.copyBytes(src + 8, dst, 12);
  EXPECT_TRUE(log.has(Mode::Error, "mem_copybytes: copy-size exceed source block size: 12"));
  EXPECT_EQ(m.readInt(dst), 0x18);

  // Overlapping ranges of one block move.
  m.copyBytes(src, src + 4, 8);
  EXPECT_EQ(m.readInt(src + 4), 0x10);
  EXPECT_EQ(m.readInt(src + 8), 0x14);
}

struct Element {
  uint32_t value;
  uint32_t pad;
};

TEST(Mem32, CallbackRegionsSynchroniseTheTouchedElements) {
  game_kit::LogCapture log;
  Mem32 m;
  std::vector<uint32_t> reads, writes;
  m.setCallbackR<Element>(Mem32::zCParser_variables, [&](Element& e, uint32_t i) {
    reads.push_back(i);
    e.value = 100 + i;
  });
  const uint32_t at = m.alloc(8 * 10, Mem32::zCParser_variables, "vars");
  ASSERT_NE(at, 0u);
  // Storage appears zero-filled at the first translation.
  ASSERT_NE(m.translate(at), nullptr);
  EXPECT_EQ(m.readInt(at + 8 * 3), 103);
  EXPECT_EQ(reads, std::vector<uint32_t>{3});
  // A copy of 12 bytes from the middle of element 1 covers elements 1 and 2 only.
  reads.clear();
  const uint32_t out = m.alloc(16);
  m.copyBytes(at + 12, out, 12);
  EXPECT_EQ(reads, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(m.readInt(out + 4), 102);

  // No write callback: the write lands in the mirror, is logged and goes nowhere else.
  m.writeInt(at, 5);
  EXPECT_TRUE(log.has(Mode::Error, "memSyncWrite: unable to write to mapped memory: " + hexPtr(at)));
  m.setCallbackW<Element>(Mem32::zCParser_variables,
                          [&](Element& e, uint32_t i) { writes.push_back(i * 1000 + e.value); });
  m.writeInt(at + 8 * 4, 77);
  EXPECT_EQ(writes, std::vector<uint32_t>{4077});
  // Writable pointers into a mirror are refused.
  log.clear();
  EXPECT_EQ(m.derefv(at, 4), nullptr);
  EXPECT_TRUE(log.has(Mode::Error, "deref: unable to deref callback-memory: " + hexPtr(at)));

  // A type without callbacks cannot be read.
  const uint32_t parser = m.alloc(16, Mem32::zCParser, nullptr);
  EXPECT_THROW(
      {
        try {
          m.readInt(parser);
        } catch (const std::logic_error& e) {
          EXPECT_STREQ(e.what(), "DMA: callback is not provided for callback memory!");
          throw;
        }
      },
      std::logic_error);
}

TEST(Mem32, HostStorageStaysWithinItsBudget) {
  // A script asking for most of the space gets 0, not gigabytes of host memory.
  Mem32 m;
  EXPECT_EQ(m.alloc(0x70000000), 0u);
  EXPECT_EQ(m.regions().size(), 1u);
  EXPECT_EQ(m.realloc(0, 0x70000000), 0u);
  const uint32_t a = m.alloc(64);
  EXPECT_EQ(m.realloc(a, 0x70000000), 0u);
  EXPECT_NE(m.translate(a), nullptr);
  // Ranges are computed in 64 bits: a size that would wrap past 4 GiB fails translation checks.
  EXPECT_EQ(m.deref(a, 0xFFFFFFF0), nullptr);
}

}  // namespace
