/*
 * Checks the conversion of paths between UTF-8 and wide strings in both directions, and that
 * ill-formed text gives an empty string. An empty path gives the same result, so the result alone
 * does not tell the two apart.
 */
#include <Vantor/utility/widepath.h>

#include <gtest/gtest.h>

#include <string>

namespace {

struct WideCase {
  const char* what;
  std::string utf8;
  std::wstring wide;
};

TEST(WidePath, ConvertsBothWaysAndRefusesMalformedText) {
  const WideCase cases[] = {
      {"plain", "C:/Games/Morrak/Data", L"C:/Games/Morrak/Data"},
      {"two-byte letters", "Spielst\xC3\xA4nde/\xC3\xBC.sav", L"Spielst\u00E4nde/\u00FC.sav"},
      {"three bytes", "\xE2\x82\xAC", L"\u20AC"},
      {"outside the BMP: a surrogate pair", "\xF0\x9F\x8E\xB5", L"\U0001F3B5"},
      {"empty", "", L""},
  };
  for (const WideCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Vantor::WidePath::fromUtf8(c.utf8), c.wide);
    EXPECT_EQ(Vantor::WidePath::toUtf8(c.wide), c.utf8);
  }
  // Malformed on either side names no file rather than a wrong one.
  for (const std::string bad : {"\xC3",
                                "a\xFF"
                                "b",
                                "\xED\xA0\x80"})
    EXPECT_EQ(Vantor::WidePath::fromUtf8(bad), L"");
  // A high surrogate without its partner has no UTF-8 form.
  EXPECT_EQ(Vantor::WidePath::toUtf8(std::wstring(1, wchar_t(0xD800))), "");
}

}  // namespace
