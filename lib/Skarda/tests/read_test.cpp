/*
 * Checks the binary reader over each kind of source used here: memory, vectors, paths, C files and
 * standard streams. Typed reads, seeking, strings and lines are tested in memory, and the factory
 * tests then cover ownership and the other sources. Reading past the end gives zeros, while a
 * refused seek or string length leaves the position alone. Line reading runs twice over one table,
 * directly and through a wrapper that falls back on the base class's version, so both must agree.
 */
#include <skarda/stream.h>
#include <skarda_kit/byte_writer.h>
#include <skarda_kit/host_folder.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>

namespace {
using skarda::Read;
using skarda::Whence;
using skarda_kit::ByteWriter;
using skarda_kit::to_bytes;

// Takes ints because std::byte has no implicit conversion from them; values are meant to lie in 0
// to 255.
std::vector<std::byte> raw(std::initializer_list<int> values) {
  std::vector<std::byte> v;
  for (int b : values) v.push_back(std::byte(b));
  return v;
}

TEST(ReadMemory, TypedReadsAreLittleEndianAndZeroFilledPastTheEnd) {
  struct Case {
    const char* label;
    std::vector<std::byte> bytes;
    std::function<std::uint64_t(Read&)> read;
    std::uint64_t expected;
    std::size_t position_after;
  };
  // Signed results get an offset that makes them small positive numbers before widening. The bytes
  // FE FF are -2 as a short, and -2 + 10 = 8; read as unsigned they would give 65544. Likewise the
  // byte 0x80 is -128, and -128 + 200 = 72. The float bits stand for 1.0, so times 4 they give 4.
  const Case cases[] = {
      {"uint over three bytes", raw({1, 2, 3}), [](Read& r) { return r.read_uint(); }, 0x030201, 3},
      {"ushort", raw({0x34, 0x12, 9}), [](Read& r) { return r.read_ushort(); }, 0x1234, 2},
      {"short is signed", raw({0xFE, 0xFF}), [](Read& r) { return std::uint64_t(r.read_short() + 10); }, 8,
       2},
      {"int is signed", raw({0xFF, 0xFF, 0xFF, 0xFF}),
       [](Read& r) { return std::uint64_t(r.read_int() + 2); }, 1, 4},
      {"byte is signed", raw({0x80}), [](Read& r) { return std::uint64_t(r.read_byte() + 200); }, 72, 1},
      {"ubyte", raw({0x80}), [](Read& r) { return r.read_ubyte(); }, 0x80, 1},
      {"char", raw({'z'}), [](Read& r) { return std::uint64_t(r.read_char()); }, 'z', 1},
      {"uint on empty", raw({}), [](Read& r) { return r.read_uint(); }, 0, 0},
      {"float bits", raw({0, 0, 0x80, 0x3F}), [](Read& r) { return std::uint64_t(r.read_float() * 4); }, 4,
       4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto r = Read::from(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(c.read(*r), c.expected);
    EXPECT_EQ(r->tell(), c.position_after);
  }

  const auto three = raw({1, 2, 3});
  auto r           = Read::from(three.data(), three.size());
  r->read_uint();
  EXPECT_TRUE(r->eof());
  // With nothing left, the read returns zero and the position stays at 3 instead of moving on by
  // the size of the type.
  EXPECT_EQ(r->read_ushort(), 0);
  EXPECT_EQ(r->tell(), 3u);
  EXPECT_EQ(r->read_vec3(), skarda::Vec3());
}

TEST(ReadMemory, SeekOutsideTheDataLeavesThePosition) {
  const auto bytes = raw({1, 2, 3, 4});
  auto r           = Read::from(bytes.data(), bytes.size());
  r->seek(2, Whence::BEG);
  struct Case {
    ssize_t offset;
    Whence whence;
    std::size_t expected;
  };
  // The cases share one reader, so each starts where the one before it ended and their order
  // matters. Offset 4 from the start is allowed, since the end itself is a valid position. From
  // position 1, moving by -2 would reach -1 and is refused; moving by 2 gives 3, from where both 5
  // and -4 are refused.
  const Case cases[] = {
      {-1, Whence::BEG, 2}, {5, Whence::BEG, 2},  {4, Whence::BEG, 4},  {0, Whence::END, 4},
      {-3, Whence::END, 1}, {1, Whence::END, 1},  {-2, Whence::CUR, 1}, {2, Whence::CUR, 3},
      {5, Whence::CUR, 3},  {-4, Whence::CUR, 3},
  };
  for (const auto& c : cases) {
    r->seek(c.offset, c.whence);
    EXPECT_EQ(r->tell(), c.expected) << c.offset << " from " << int(c.whence);
  }
}

TEST(ReadMemory, ReadStringKeepsItsLengthAndEmbeddedNuls) {
  const auto bytes = raw({'a', 'b', 0, 'c', 'd'});
  auto r           = Read::from(bytes.data(), bytes.size());
  // Eight characters are asked for and five exist, so three NULs fill the rest and the position
  // stops at 5. The explicit length keeps the literal from ending at its first NUL.
  EXPECT_EQ(r->read_string(8), std::string("ab\0cd\0\0\0", 8));
  EXPECT_EQ(r->tell(), 5u);
}

TEST(ReadMemory, ReadStringRefusesImpossibleLengthsBeforeAllocating) {
  const auto bytes = raw({'a', 'b'});
  auto r           = Read::from(bytes.data(), bytes.size());
  // One byte remains from here, so the longest accepted request is 1 plus the slack; the next
  // larger one must throw.
  r->seek(1, Whence::BEG);
  // Within the slack, NUL padding as usual.
  EXPECT_EQ(r->read_string(1 + Read::read_string_slack), "b" + std::string(Read::read_string_slack, '\0'));
  r->seek(1, Whence::BEG);
  EXPECT_THROW((void)r->read_string(2 + Read::read_string_slack), std::length_error);
  // The largest possible size would slip through a length test whose arithmetic wraps around.
  EXPECT_THROW((void)r->read_string(SIZE_MAX), std::length_error);
  EXPECT_EQ(r->tell(), 1u);
}

// The same bytes through the base class's line reading, one byte at a time.
class Bytewise : public Read {
 public:
  // Takes ownership of the wrapped reader. Only the four basic operations are forwarded; read_line
  // is left to the base class, which has to build lines from them.
  explicit Bytewise(std::unique_ptr<Read> r) : in(std::move(r)) {}
  std::size_t read(void* buffer, std::size_t count) override { return in->read(buffer, count); }
  void seek(ssize_t offset, Whence whence) override { in->seek(offset, whence); }
  [[nodiscard]] std::size_t tell() const override { return in->tell(); }
  [[nodiscard]] bool eof() const override { return in->eof(); }

 private:
  std::unique_ptr<Read> in;
};

TEST(ReadMemory, ReadLineFollowsTerminatorsAndSkipping) {
  struct Case {
    const char* label;
    std::string text;
    bool skip;
    std::vector<std::string> lines;
    std::size_t end_position;
  };
  // Without skipping, "\r" ends a line by itself, so the "\n" of a CRLF pair ends a further, empty
  // line. With skipping, the white space after a terminator is consumed along with it, blank lines
  // and indentation included: after "a" the reader passes over the rest of the CRLF, the empty
  // line and two blanks, and the next line is "b".
  const Case cases[] = {
      {"crlf, blank line and indentation skipped", "a\r\n\r\n  b", true, {"a", "b"}, 8},
      {"no skipping: lf ends an empty line", "a\r\nb", false, {"a", "", "b"}, 4},
      {"final lf with nothing after", "a\n", true, {"a"}, 2},
      {"no terminator", "abc", true, {"abc"}, 3},
      {"whitespace to the end", "a\n \t", true, {"a"}, 4},
      {"nul ends a line", std::string("a\0b", 3), false, {"a", "b"}, 3},
      {"skipping stops at a nul, left for the next line", std::string("a\n \0b", 5), true, {"a", "", "b"}, 5},
      {"a nul as the last byte is taken by the skipping", std::string("a\n \0", 4), true, {"a"}, 4},
      {"skipping stops at the last byte", "a\n\tb", true, {"a", "b"}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto bytes = to_bytes(c.text);
    for (const bool bytewise : {false, true}) {
      SCOPED_TRACE(bytewise ? "byte by byte" : "in place");
      std::unique_ptr<Read> r = Read::from(bytes.data(), bytes.size());
      // The wrapper takes over the old reader, and r then points to the wrapper.
      if (bytewise) r = std::make_unique<Bytewise>(std::move(r));
      std::vector<std::string> got;
      for (std::size_t i = 0; i < c.lines.size(); ++i) got.push_back(r->read_line(c.skip));
      EXPECT_EQ(got, c.lines);
      // Only as many lines as expected were read, so the position and the end test show that
      // nothing is left over.
      EXPECT_EQ(r->tell(), c.end_position);
      EXPECT_TRUE(r->eof());
    }
  }
}

TEST(ReadFactories, VectorIsTakenOverAndViewsCopyNothing) {
  std::vector<std::byte> owned = raw({7, 0, 0, 0});
  const std::byte* data        = owned.data();
  auto r                       = Read::from(std::move(owned));
  EXPECT_TRUE(owned.empty());  // NOLINT(bugprone-use-after-move): the factory must leave it empty
  EXPECT_EQ(r->read_uint(), 7u);

  std::vector<std::byte> kept = raw({1, 0});
  // The reader refers to the caller's vector, which therefore has to outlive it.
  auto view                   = Read::from(&kept);
  kept[0]                     = std::byte{9};  // a view sees the caller's bytes, not a copy
  EXPECT_EQ(view->read_ushort(), 9);
  auto span = Read::from(kept.data() + 1, 1);
  kept[1]   = std::byte{5};
  EXPECT_EQ(span->read_ubyte(), 5);
  (void)data;
}

TEST(ReadFactories, PathReadsTheWholeFileAndRefusesWhatCannotBeRead) {
  skarda_kit::HostFolder host;
  host.file("data.bin", "hello").dir("folder");
  auto r = Read::from(host / "data.bin");
  EXPECT_EQ(r->read_string(5), "hello");
  EXPECT_TRUE(r->eof());

  for (const auto& bad : {host / "missing.bin", host / "folder"}) {
    // A try block instead of EXPECT_THROW, because the message has to name the path that failed.
    try {
      (void)Read::from(bad);
      ADD_FAILURE() << "no exception for " << bad;
    } catch (const std::length_error& e) {
      EXPECT_NE(std::string(e.what()).find(bad.string()), std::string::npos) << e.what();
    }
  }
}

TEST(ReadFactories, FileAndStreamWrappers) {
  std::istringstream in(std::string("\x01\x02\x03\x04line\n", 9));
  auto s = Read::from(&in);
  EXPECT_EQ(s->read_uint(), 0x04030201u);
  EXPECT_EQ(s->read_line(false), "line");
  // The stream was read to its last byte before this, so seeking must also work from there.
  s->seek(1, Whence::BEG);
  EXPECT_EQ(s->tell(), 1u);
  EXPECT_EQ(s->read_ubyte(), 2);
  s->seek(0, Whence::END);
  EXPECT_EQ(s->read_ubyte(), 0);  // past the end: zero
  EXPECT_TRUE(s->eof());

  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  std::fwrite("\x10\x20", 1, 2, f);
  std::rewind(f);
  auto fr = Read::from(f);
  EXPECT_EQ(fr->read_ushort(), 0x2010);
  EXPECT_EQ(fr->tell(), 2u);
  EXPECT_EQ(fr->read_uint(), 0u);
  EXPECT_TRUE(fr->eof());
  // The read before this ran into the end of the file. Seeking back has to make the stream
  // readable again, and one byte before the end is 0x20, the second of the two.
  fr->seek(-1, Whence::END);
  EXPECT_EQ(fr->read_ubyte(), 0x20);
  std::fclose(f);
}
}  // namespace
