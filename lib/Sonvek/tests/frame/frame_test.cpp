/*
 * Checks the library's small global services: the zeroing heap with its allocation counter, the
 * replaceable random generator, the mapping from embellishments to commands, and GUID printing and
 * comparison. The heap and generator tests work on state shared by the whole process, so they
 * compare against a value read beforehand or put the default back.
 */
#include <sonvek/globals.h>
#include <sonvek/sonvek.h>
#include <sonvek_kit/testheap.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Declared at global scope, since inside the unnamed namespace it would name a different function
// with internal linkage.
bool sonvekTestHeapInstalled();

namespace {

using sonvek_kit::ScopedAllocationFailure;
using sonvek_kit::TestHeap;

TEST(DmHeap, AllocatedMemoryReadsAsZerosAndOnlySuccessesCount) {
  ASSERT_TRUE(sonvekTestHeapInstalled());
  uint64_t before = DmGlob_allocCount.load();
  auto* block     = static_cast<uint8_t*>(Dm_alloc(256));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(block[i], 0) << "byte " << i;
  std::memset(block, 0xAB, 256);
  Dm_free(block);
  // A fresh block over the freed (scribbled) memory still reads as zeros.
  block = static_cast<uint8_t*>(Dm_alloc(256));
  for (int i = 0; i < 256; ++i) ASSERT_EQ(block[i], 0) << "byte " << i;
  Dm_free(block);
  {
    ScopedAllocationFailure fail(1);
    EXPECT_EQ(Dm_alloc(16), nullptr);
  }
  // Two blocks were handed out; the failed request does not count and freeing does not lower the
  // counter.
  EXPECT_EQ(DmGlob_allocCount.load(), before + 2);
  // Blocks have already been allocated at this point, so the call must be refused and the
  // allocator kept.
  EXPECT_EQ(Dm_setHeapAllocator(nullptr, nullptr, nullptr), DmResult_INVALID_STATE);
}

uint32_t gNextRandom = 0;
// Returns a preset value and counts its calls through the context pointer, which also proves that
// the context is passed on.
uint32_t fixedRandom(void* context) {
  ++*static_cast<int*>(context);
  return gNextRandom;
}

TEST(DmRandom, RangeFollowsTheGenerator) {
  int calls = 0;
  Dm_setRandomNumberGenerator(fixedRandom, &calls);
  struct Case {
    int32_t range;
    uint32_t output;
    int32_t expected;
  };
  // The results fit range - (output % range) / 2 in whole numbers: for range 10 and output 19, 19
  // % 10 = 9, 9 / 2 = 4 and 10 - 4 = 6.
  const Case cases[] = {
      {1, 0, 1},  {1, 12345, 1}, {1, 0xFFFFFFFFu, 1}, {10, 0, 10},
      {10, 9, 6}, {10, 19, 6},   {10, 4, 8},          {0, 7, 0},
  };
  for (const Case& c : cases) {
    gNextRandom = c.output;
    EXPECT_EQ(Dm_randRange(c.range), c.expected) << "range " << c.range << " output " << c.output;
  }
  EXPECT_EQ(calls, 7) << "a range of 0 draws nothing";
  // The multiplication wraps at 32 bits and spreads the outputs widely; by the formula above,
  // range 10 can only give 6 to 10.
  for (uint32_t output = 0; output < 1000; output += 7) {
    gNextRandom   = output * 2654435761u;
    int32_t value = Dm_randRange(10);
    EXPECT_GE(value, 6);
    EXPECT_LE(value, 10);
  }
  gNextRandom = 77;
  EXPECT_EQ(Dm_rand(), 77u);
  // Needed before the test returns, as the context points at a local. It is passed once more here
  // to show that a null generator clears it too.
  Dm_setRandomNumberGenerator(nullptr, &calls);
  int before = calls;
  Dm_rand();
  EXPECT_EQ(calls, before) << "a null generator restores the platform's";
  EXPECT_EQ(DmGlob_rngContext, nullptr);
}

TEST(DmEmbellishment, MapsToItsCommand) {
  struct Case {
    int embellishment;
    DmCommandType command;
  };
  // The last two values match no embellishment and must fall back to the groove command.
  const Case cases[] = {
      {DmEmbellishment_NONE, DmCommand_GROOVE},
      {DmEmbellishment_GROOVE, DmCommand_GROOVE},
      {DmEmbellishment_FILL, DmCommand_FILL},
      {DmEmbellishment_INTRO, DmCommand_INTRO},
      {DmEmbellishment_BREAK, DmCommand_BREAK},
      {DmEmbellishment_END, DmCommand_END},
      {DmEmbellishment_END_AND_INTRO, DmCommand_END_AND_INTRO},
      {7, DmCommand_GROOVE},
      {-1, DmCommand_GROOVE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Dm_embellishmentToCommand(DmEmbellishmentType(c.embellishment)), c.command) << c.embellishment;
}

TEST(DmGuid, PrintsLowerCaseBoundedAndCountsTheWholeText) {
  DmGuid guid;
  for (int i = 0; i < 16; ++i) guid.data[i] = uint8_t(0xA0 + i);
  char out[64];
  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(DmGuid_toString(&guid, out, sizeof out), 36u);
  EXPECT_STREQ(out, "a0a1a2a3-a4a5-a6a7-a8a9-aaabacadaeaf");

  std::memset(out, 'x', sizeof out);
  // Room for 9 means 8 characters and the terminator, yet the result is still the full 36: 32 hex
  // digits plus 4 dashes.
  EXPECT_EQ(DmGuid_toString(&guid, out, 9), 36u);
  EXPECT_STREQ(out, "a0a1a2a3");
  EXPECT_EQ(out[9], 'x') << "nothing written past the given length";

  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(DmGuid_toString(nullptr, out, sizeof out), 0u);
  EXPECT_EQ(out[0], 'x');

  DmGuid same = guid, other = guid;
  // Changes only the last byte, so a comparison that stops short would fail.
  other.data[15] ^= 1;
  EXPECT_TRUE(DmGuid_equals(&guid, &same));
  EXPECT_FALSE(DmGuid_equals(&guid, &other));
}

}  // namespace
