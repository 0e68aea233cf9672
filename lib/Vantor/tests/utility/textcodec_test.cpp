/*
 * Pins conversions between UTF-8, UTF-16 and single code points by exact output, ill-formed input
 * included. The directions differ in how they refuse: toUtf8 writes '?', while toUtf16 throws for
 * a bad lead byte or a cut sequence and writes '?' for values above U+10FFFF. Most rows go through
 * both the string and the pointer form.
 */
#include <Vantor/utility/textcodec.h>

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

using Vantor::TextCodec;

namespace {

struct Utf16ToUtf8Case {
  const char* what;
  std::u16string in;
  std::string out;
};

TEST(TextCodec, Utf16ToUtf8) {
  // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, four bytes in UTF-8. Lone
  // surrogates are not treated alike: DC01 is encoded as three bytes, DC00 becomes '?'.
  const Utf16ToUtf8Case cases[] = {
      {"empty", u"", ""},
      {"ascii", u"abc", "abc"},
      {"two bytes", {0x00E9}, "\xC3\xA9"},
      {"three bytes", {0x20AC}, "\xE2\x82\xAC"},
      {"pair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
      {"highest pair", {0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},
      {"lone low surrogate encodes", {0xDC01}, "\xED\xB0\x81"},
      {"refused low surrogate", {0xDC00}, "?"},
      {"high surrogate at the end", {u'a', 0xD801}, "a?"},
      {"noncharacters", {0xFFFE, 0xFFFF}, "??"},
      // A high surrogate without its low partner must not take the next character with it.
      {"high surrogate before ordinary unit", {0xD801, u'a', u'b'}, "?ab"},
      {"high surrogate before a pair", {0xD83D, 0xD83D, 0xDE00}, "?\xF0\x9F\x98\x80"},
      {"high surrogate before a three-byte unit", {0xDBFF, 0x20AC}, "?\xE2\x82\xAC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TextCodec::toUtf8(c.in), c.out);
    EXPECT_EQ(TextCodec::toUtf8(c.in.c_str()), c.out);
  }
}

struct CodePointCase {
  uint32_t cp;
  const char* out;
};

TEST(TextCodec, SingleCodePointIsNulTerminated) {
  // The rows sit at the edges where the length changes: 0x7FF still fits two bytes, DF BF, and
  // 0x800 needs three. D801 is encoded, whereas the other surrogates listed are refused.
  const CodePointCase cases[] = {
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xD801, "\xED\xA0\x81"},
      {0xD800, "?"},
      {0xDB7F, "?"},
      {0xDB80, "?"},
      {0xDBFF, "?"},
      {0xDC00, "?"},
      {0xDF80, "?"},
      {0xDFFF, "?"},
      {0xFFFE, "?"},
      {0xFFFF, "?"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0x110000, "?"},
      {0xFFFFFFFF, "?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.cp);
    // Room for the longest form, four bytes, and the terminator.
    char out[5];
    // The filling makes a missing terminator show.
    std::memset(out, 'x', sizeof(out));
    TextCodec::toUtf8(c.cp, out);
    const size_t n = std::strlen(c.out);
    EXPECT_EQ(std::string(out, n), c.out);
    EXPECT_EQ(out[n], '\0');
  }
  char nul[5] = {'x', 'x', 'x', 'x', 'x'};
  TextCodec::toUtf8(0, nul);
  EXPECT_EQ(nul[0], '\0');
}

struct Utf8ToUtf16Case {
  const char* what;
  std::string in;
  std::u16string out;
};

TEST(TextCodec, Utf8ToUtf16) {
  // Only the low six bits of a continuation byte count: C3 29 gives (3 << 6) + 0x29 = 0xE9, the
  // same as C3 A9.
  const Utf8ToUtf16Case cases[] = {
      {"empty", "", u""},
      {"ascii", "abc", u"abc"},
      {"two bytes", "\xC3\xA9", {0x00E9}},
      {"three bytes", "\xE2\x82\xAC", {0x20AC}},
      {"four bytes make a pair", "\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
      {"highest code point", "\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
      {"overlong forms decode as they are", std::string("\xC0\x80x", 3), {0x0000, u'x'}},
      {"overlong four-byte form is one unit", std::string("\xF0\x80\x80\x80", 4), {0x0000}},
      {"continuation bytes are masked", "\xC3\x29", {0x00E9}},
      // Four-byte forms reach 0x1FFFFF; beyond U+10FFFF there is no pair to make.
      {"above the last code point",
       "\xF4\x90\x80\x80"
       "a",
       {u'?', u'a'}},
      {"largest four-byte value", "\xF7\xBF\xBF\xBF", {u'?'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TextCodec::toUtf16(c.in), c.out);
    // The pointer form would stop at a NUL, so input containing one is tried only as a string.
    if (c.in.find('\0') == std::string::npos) {
      EXPECT_EQ(TextCodec::toUtf16(c.in.c_str()), c.out);
    }
  }
}

TEST(TextCodec, MalformedUtf8Throws) {
  const std::string cases[] = {
      "\x80",  // continuation byte as lead
      "a\xBF"
      "b",  // continuation byte inside text
      "\xF8\x80\x80\x80\x80",
      "\xFF",
      "\xE2",  // truncated at the end
      "\xE2\x82",
      "ok\xC3",
      "\xF0\x9F\x98",
  };
  for (const auto& in : cases) {
    SCOPED_TRACE(testing::PrintToString(in));
    try {
      TextCodec::toUtf16(in);
      // Reached only if the call returned; an exception of another type escapes and fails the
      // test.
      ADD_FAILURE() << "no exception";
    } catch (const std::range_error& e) {
      EXPECT_STREQ(e.what(), "invalid utf-8");
    }
  }
}

TEST(TextCodec, WellFormedTextSurvivesTheRoundTrip) {
  // Holds for well-formed text only: C3 29 would come back as C3 A9.
  const std::string texts[] = {"Morrak", "Grüße aus Khorinis", "\xE2\x82\xAC 12",
                               "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", std::string(300, 'z')};
  for (const auto& t : texts) EXPECT_EQ(TextCodec::toUtf8(TextCodec::toUtf16(t)), t);
}

}  // namespace
