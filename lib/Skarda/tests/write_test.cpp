/*
 * Checks that the writers lay down the right bytes and keep the right position over five targets:
 * a growing vector, a fixed buffer, an output stream, a C FILE and a path. Write::to picks the
 * target from its argument. The results are checked in the target itself or read back through
 * Read, so the round-trip test depends on both sides agreeing on sizes and order.
 */
#include <skarda/stream.h>

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

namespace {
using skarda::Read;
using skarda::Whence;
using skarda::Write;

TEST(WriteDynamic, SeekPastTheEndLeavesAZeroGap) {
  std::vector<std::byte> v;
  auto w = Write::to(&v);
  // The vector is still empty here; after the one-byte write it holds 10 gap bytes plus the 7,
  // hence size 11.
  w->seek(10, Whence::BEG);
  w->write_ubyte(7);
  ASSERT_EQ(v.size(), 11u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(v[i], std::byte{0});
  EXPECT_EQ(v[10], std::byte{7});

  // Overwrites in place, and a seek before the start is refused instead of wrapping around.
  w->seek(-11, Whence::END);
  // Eleven back from the end of 11 bytes is offset 0, so this replaces v[0] and leaves the
  // position at 1.
  w->write_ubyte(1);
  w->seek(-5, Whence::BEG);
  w->seek(std::numeric_limits<ssize_t>::min(), Whence::END);
  // Both seeks before this were refused, so the position is still 1 and the byte lands in v[1].
  w->write_ubyte(2);
  EXPECT_EQ(v.size(), 11u);
  EXPECT_EQ(v[0], std::byte{1});
  EXPECT_EQ(v[1], std::byte{2});
}

TEST(WriteDynamic, EveryTypeRoundTrips) {
  skarda::Mat3 m3;
  skarda::Mat4 m4;
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) m3[c][r] = float(c * 3 + r);
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) m4[c][r] = float(c * 4 + r) + 0.5f;

  std::vector<std::byte> v;
  auto w = Write::to(&v);
  w->write_char('q');
  w->write_byte(-5);
  w->write_ubyte(250);
  w->write_short(-1234);
  w->write_ushort(65000);
  w->write_int(-123456789);
  w->write_uint(4000000000u);
  w->write_float(-2.25f);
  w->write_vec2({1, 2});
  w->write_vec3({3, 4, 5});
  w->write_mat3(m3);
  w->write_mat4(m4);
  w->write_string("ab");
  w->write_string0("cd");
  w->write_line("ef");
  EXPECT_EQ(w->tell(), v.size());
  // The terms follow the order of the writes; the last three show that write_string adds nothing,
  // write_string0 a zero byte and write_line a newline.
  EXPECT_EQ(v.size(), 1 + 1 + 1 + 2 + 2 + 4 + 4 + 4 + 8 + 12 + 36 + 64 + 2 + 3 + 3u);

  auto r = Read::from(&v);
  EXPECT_EQ(r->read_char(), 'q');
  EXPECT_EQ(r->read_byte(), -5);
  EXPECT_EQ(r->read_ubyte(), 250);
  EXPECT_EQ(r->read_short(), -1234);
  EXPECT_EQ(r->read_ushort(), 65000);
  EXPECT_EQ(r->read_int(), -123456789);
  EXPECT_EQ(r->read_uint(), 4000000000u);
  EXPECT_EQ(r->read_float(), -2.25f);
  EXPECT_EQ(r->read_vec2(), skarda::Vec2(1, 2));
  EXPECT_EQ(r->read_vec3(), skarda::Vec3(3, 4, 5));
  const auto at_mat3 = r->tell();
  EXPECT_EQ(r->read_mat3(), m3);
  EXPECT_EQ(r->read_mat4(), m4);
  EXPECT_EQ(r->read_string(7), std::string("abcd\0ef", 7));
  EXPECT_EQ(r->read_char(), '\n');
  EXPECT_TRUE(r->eof());

  // Matrices go out row by row: the second float stored is row 0 of column 1.
  r->seek(static_cast<ssize_t>(at_mat3) + 4, Whence::BEG);
  // Four bytes skip one float. By rows the next is m3[1][0] = 3; by columns it would be m3[0][1] =
  // 1.
  EXPECT_EQ(r->read_float(), m3[1][0]);
}

TEST(WriteStatic, CutsWritesAtItsEnd) {
  std::byte buffer[6]{};
  auto w = Write::to(buffer, sizeof buffer);
  EXPECT_EQ(w->write("abcd", 4), 4u);
  // Two of the six bytes are left, so "ef" is stored and the short count returned.
  EXPECT_EQ(w->write("efgh", 4), 2u);
  EXPECT_EQ(w->tell(), 6u);
  EXPECT_EQ(w->write("x", 1), 0u);
  w->seek(7, Whence::BEG);
  EXPECT_EQ(w->tell(), 6u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), "abcdef");
}

TEST(WriteWrappers, StreamFileAndPathForms) {
  std::ostringstream out;
  auto ws = Write::to(&out);
  // Lowest byte first, the value is stored as 61 62 63 64, which is "abcd".
  ws->write_uint(0x64636261);
  EXPECT_EQ(ws->tell(), 4u);
  EXPECT_EQ(out.str(), "abcd");

  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  {
    auto wf = Write::to(f);
    wf->write_line("xy");
    EXPECT_EQ(wf->tell(), 3u);
  }
  // The writer is gone by now but f is still open and usable, so it is left to the test to close.
  std::rewind(f);
  char back[4]{};
  EXPECT_EQ(std::fread(back, 1, 4, f), 3u);
  EXPECT_STREQ(back, "xy\n");
  std::fclose(f);

  const auto path = std::filesystem::temp_directory_path() / ("skarda-write-" + std::to_string(::getpid()));
  {
    auto wp = Write::to(path);
    wp->write_string0("zz");
  }
  EXPECT_EQ(Read::from(path)->read_string(3), std::string("zz\0", 3));
  std::filesystem::remove(path);
}
}  // namespace
