/*
 * Checks the in-memory reader and writer through their return values, which give the bytes really
 * moved, and through the bytes themselves. The reader keeps a position that stays between 0 and
 * its size; the writer appends to a vector owned by the caller.
 */
#include <Vantor/io/memreader.h>
#include <Vantor/io/memwriter.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using Vantor::MemReader;
using Vantor::MemWriter;

namespace {

// No byte is 0, so a peek of 0 can only mean that nothing is left.
const std::vector<uint8_t> kTen = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};

TEST(MemReader, SkipsAndStepsBackNoFurtherThanItsEnds) {
  MemReader r(kTen);
  EXPECT_EQ(r.size(), 10u);
  // Unlike RFile, the reader doesn't pass its end: of 20 only 10 are skipped, and stepping back 20
  // returns 10 as well.
  EXPECT_EQ(r.seek(20), 10u);
  uint8_t buf[16] = {};
  EXPECT_EQ(r.read(buf, sizeof(buf)), 0u);
  EXPECT_EQ(r.peek(), 0);
  EXPECT_EQ(r.seek(1), 0u);
  EXPECT_EQ(r.unget(20), 10u);
  EXPECT_EQ(r.cursorPosition(), 0u);
  EXPECT_EQ(r.unget(1), 0u);

  EXPECT_EQ(r.read(buf, 4), 4u);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), (std::vector<uint8_t>{10, 11, 12, 13}));
  EXPECT_EQ(r.peek(), 14);
  EXPECT_EQ(r.cursorPosition(), 4u);
  // From 4 to 7, leaving three bytes for the oversized read.
  EXPECT_EQ(r.seek(3), 3u);
  EXPECT_EQ(r.read(buf, sizeof(buf)), 3u);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 3), (std::vector<uint8_t>{17, 18, 19}));
  EXPECT_EQ(r.unget(2), 2u);
  EXPECT_EQ(r.peek(), 18);
}

TEST(MemReader, EveryConstructorReadsTheSameBytes) {
  const std::vector<char> chars(kTen.begin(), kTen.end());
  MemReader fromBytes(kTen.data(), kTen.size());
  MemReader fromChars(chars.data(), chars.size());
  MemReader fromByteVector(kTen);
  MemReader fromCharVector(chars);
  for (MemReader* r : {&fromBytes, &fromChars, &fromByteVector, &fromCharVector}) {
    std::vector<uint8_t> got(10);
    EXPECT_EQ(r->size(), 10u);
    EXPECT_EQ(r->read(got.data(), got.size()), 10u);
    EXPECT_EQ(got, kTen);
  }
}

TEST(MemReader, EmptyMemoryGivesNothing) {
  // The cast states the pointer type, which a bare nullptr leaves open.
  MemReader r(static_cast<const uint8_t*>(nullptr), 0);
  // A null target is fine here because no byte is copied.
  EXPECT_EQ(r.read(nullptr, 8), 0u);
  EXPECT_EQ(r.peek(), 0);
  EXPECT_EQ(r.seek(8), 0u);
  EXPECT_EQ(r.unget(8), 0u);
}

TEST(MemWriter, AppendsExactlyWhatIsWritten) {
  // The two bytes already there must survive, so the writer has to append.
  std::vector<uint8_t> out = {1, 2};
  MemWriter w(out);
  const uint8_t data[] = {7, 8, 9};
  EXPECT_EQ(w.write(data, 0), 0u);
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(w.write(data, 3), 3u);
  EXPECT_EQ(w.write(data + 1, 1), 1u);
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 7, 8, 9, 8}));
  EXPECT_TRUE(w.flush());
}

}  // namespace
