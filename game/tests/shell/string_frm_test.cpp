/*
 * Checks a text class that joins its constructor arguments into one string, kept in a small inline
 * buffer or on the heap. The tests first compare the formatting of each argument kind. They then
 * cross the size limit, copying and assigning between both forms, and end with numbers far longer
 * than the buffer.
 */
#include "utils/string_frm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

using Text = string_frm<64>;

TEST(StringFrm, ArgumentsOfEveryKind) {
  struct Case {
    Text text;
    std::string expected;
  };
  const std::string s       = "str";
  const std::string_view sv = "view";
  // The 8-bit integers must print as numbers, while a plain char prints as its character.
  const Case cases[]        = {
             {Text(), ""},
             {Text(8, ":", 5), "8:5"},
             {Text(-2147483647 - 1), "-2147483648"},
             {Text(uint32_t(4000000000u)), "4000000000"},
             {Text(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
             {Text(int64_t(-5)), "-5"},
             {Text(uint8_t(200), int8_t(-100)), "200-100"},
             {Text(1.5f, "/", -0.25), "1.500000/-0.250000"},
             {Text(s, sv, 'c', "lit"), "strviewclit"},
             {Text(true), "1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text.view(), c.expected);
    EXPECT_EQ(std::string(c.text.c_str()), c.expected);
  }
}

TEST(StringFrm, LongTextsMoveToTheHeapWithTheirWholeLength) {
  for (size_t n : {0u, 1u, 62u, 63u, 64u, 65u, 500u, 5000u}) {
    const std::string want(n, 'x');
    // Built from several pieces, so the move to the heap can happen in the middle of one.
    const Text t(want.substr(0, n / 3), want.substr(n / 3));
    EXPECT_EQ(t.view(), want) << n;
    EXPECT_EQ(t.size(), n);
    // At most 62 characters stay inline: from 63 on the text is on the heap and the flag reads
    // '*'.
    EXPECT_EQ(t.flag(), n >= 63 ? '*' : '\0') << n;
    EXPECT_EQ(t.isHeap(), n >= 63) << n;

    const Text copy = t;
    EXPECT_EQ(copy.view(), want);
    Text assigned("short");
    assigned = t;
    EXPECT_EQ(assigned.view(), want);
    assigned = Text("again");
    EXPECT_EQ(assigned.view(), "again");
    EXPECT_FALSE(assigned.isHeap());
  }
}

TEST(StringFrm, LargeCoordinatesDoNotOverflow) {
  // Printed in full, this value has 39 digits before the point, so three of them exceed 64
  // characters.
  const float big = 3.0e38f;
  const Text t("Position: ", big, "/", -big, "/", big);
  EXPECT_TRUE(t.isHeap());
  EXPECT_EQ(t.view().substr(0, 14), "Position: 3000");
  EXPECT_EQ(t.view().find('\0'), std::string_view::npos);
  EXPECT_EQ(t.view().substr(t.size() - 7), ".000000");
  EXPECT_GT(t.size(), 3 * 39u);
}

}  // namespace
