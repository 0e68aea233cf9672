#include <skarda/archive/line.h>
#include <skarda/stream.h>

#include <gtest/gtest.h>

#include <string>

namespace {
// The text encoding reads its lines through its own block-wise reader; it must read exactly what
// the stream's line reader reads and stop where it stops.
TEST(ArchiveLineReader, MatchesTheStreamLineReader) {
  using namespace std::string_literals;
  const std::string long_text(300, 'x');
  const std::string cases[] = {
      ""s,
      "a"s,
      "a\n"s,
      "a\r\n\r\n  \tb\n"s,
      "a\0b\n"s,
      "a\n\0"s,
      "a\n  \0x"s,
      "\0\0\n"s,
      "\n\n\n"s,
      "a\n\v\f b"s,
      long_text + "\n" + std::string(300, ' ') + "b",
      long_text + long_text,
      std::string(255, 'y') + "\n" + "\0"s,
      std::string(254, 'y') + "\n" + std::string(1, ' ') + "\0z"s,
      std::string(255, 'y') + "\r" + std::string(256, '\n') + "q",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(testing::PrintToString(text.substr(0, 20)) + " of " + std::to_string(text.size()));
    auto expected = skarda::Read::from(reinterpret_cast<const std::byte*>(text.data()), text.size());
    auto actual   = skarda::Read::from(reinterpret_cast<const std::byte*>(text.data()), text.size());
    for (int i = 0; i < 12; ++i) {
      EXPECT_EQ(skarda::detail::read_line_skipping_blanks(*actual), expected->read_line(true));
      EXPECT_EQ(actual->tell(), expected->tell());
    }
  }
}
}  // namespace
