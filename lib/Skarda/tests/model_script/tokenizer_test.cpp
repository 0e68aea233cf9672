/*
 * Runs the MDS tokenizer over short texts and compares the token kinds, token texts, logged
 * warnings and reported positions with expected values. The tokens_of helpers drain a tokenizer up
 * to its end token. The table tests append that end token to each expected list themselves, so the
 * tables leave it out. Tests about position, giving a token back or dropping a line drive a
 * tokenizer directly, because there the result depends on the order of the calls. A reader has to
 * stay alive as long as the tokenizer built on it.
 */
#include <skarda/model_script_dsl/tokenizer.h>
#include <skarda/stream.h>
#include <skarda_kit/byte_writer.h>
#include <skarda_kit/log_capture.h>

#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <utility>
#include <vector>

namespace {
using skarda::LogLevel;
using skarda::MdsToken;
using skarda::MdsTokenizer;
using skarda::Read;
using skarda_kit::LogCapture;
using Tokens = std::vector<std::pair<MdsToken, std::string>>;

constexpr auto K = MdsToken::KEYWORD;
constexpr auto I = MdsToken::INTEGER;
constexpr auto F = MdsToken::FLOAT;
constexpr auto S = MdsToken::STRING;

/// Every token up to and including the end (at most 1000).
Tokens tokens_of(Read* r) {
  MdsTokenizer t{r};
  Tokens out;
  // The bound turns a tokenizer that never reports its end into a failed comparison instead of a
  // test run that hangs.
  for (int guard = 0; guard < 1000; ++guard) {
    const MdsToken token = t.next();
    // The value belongs to the token just returned, so it is copied before the next call. Braces,
    // colons, NOTHING and the end are expected to have an empty value.
    out.emplace_back(token, t.token_value());
    if (token == MdsToken::END_OF_FILE) break;
  }
  return out;
}

Tokens tokens_of(const std::string& text) {
  auto r = Read::from(skarda_kit::to_bytes(text));
  return tokens_of(r.get());
}

std::string warning(int line, int column, const char* what) {
  return "Syntax error (line " + std::to_string(line) + ", column " + std::to_string(column) + "): " + what;
}

// These checks run at compile time, so renumbering a listed token stops the build. RBRACE comes
// before LBRACE, and the values 4 and 5 are not pinned here.
TEST(MdsTokenizer, TokenValuesAreFixed) {
  static_assert(static_cast<int>(MdsToken::KEYWORD) == 0 && static_cast<int>(MdsToken::INTEGER) == 1);
  static_assert(static_cast<int>(MdsToken::FLOAT) == 2 && static_cast<int>(MdsToken::STRING) == 3);
  static_assert(static_cast<int>(MdsToken::RBRACE) == 6 && static_cast<int>(MdsToken::LBRACE) == 7);
  static_assert(static_cast<int>(MdsToken::COLON) == 8 && static_cast<int>(MdsToken::END_OF_FILE) == 9);
  static_assert(static_cast<int>(MdsToken::NOTHING) == 10);
}

TEST(MdsTokenizer, SplitsTextIntoTokens) {
  struct Case {
    const char* text;
    Tokens tokens;
  };
  // A dot continues a number, so "1.2.3" is one FLOAT, while a minus starts a new one: "1-2" gives
  // 1 and -2. A leading dot makes a keyword (".5"), but after a minus it belongs to a FLOAT
  // ("-.5"). Parentheses and semicolons yield no token. A quoted string loses one ")" standing
  // before its closing quote, so "SWORD))" keeps one of its two.
  const Case cases[] = {
      {"Model (\"Hum\") {", {{K, "Model"}, {S, "Hum"}, {MdsToken::LBRACE, ""}}},
      {"ani (\"S_RUN\" 1 \"\" 0.1 0.2 M. \"HUM.ASC\" F 10 20 FPS:10)",
       {{K, "ani"},
        {S, "S_RUN"},
        {I, "1"},
        {S, ""},
        {F, "0.1"},
        {F, "0.2"},
        {K, "M."},
        {S, "HUM.ASC"},
        {K, "F"},
        {I, "10"},
        {I, "20"},
        {K, "FPS"},
        {MdsToken::COLON, ""},
        {I, "10"}}},
      {"*eventTag", {{K, "*eventTag"}}},
      {"a*b", {{K, "a"}, {K, "*b"}}},
      {"1.2.3", {{F, "1.2.3"}}},
      {"5.", {{F, "5."}}},
      {"5. x", {{F, "5."}, {K, "x"}}},
      {"-.5", {{F, "-.5"}}},
      {"-", {{I, "-"}}},
      {"- 3", {{I, "-"}, {I, "3"}}},
      {"1-2", {{I, "1"}, {I, "-2"}}},
      {"12abc", {{I, "12"}, {K, "abc"}}},
      {".5", {{K, ".5"}}},
      {"_a.b-c9", {{K, "_a.b-c9"}}},
      {"{}:;()", {{MdsToken::LBRACE, ""}, {MdsToken::RBRACE, ""}, {MdsToken::COLON, ""}}},
      {"a // b c\nd", {{K, "a"}, {K, "d"}}},
      {"a//b", {{K, "a"}}},
      {"\"ABC\nx", {{S, "ABC"}, {K, "x"}}},
      {"\"SWORD)\"", {{S, "SWORD"}}},
      {"\"SWORD )\"", {{S, "SWORD "}}},
      {"\"SWORD))\"", {{S, "SWORD)"}}},
      {"\"a /b {c}\"", {{S, "a /b {c}"}}},
      {"\"open", {{S, "open"}}},
      {"", {}},
      {"   \n\t ", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Tokens expected = c.tokens;
    expected.emplace_back(MdsToken::END_OF_FILE, "");
    EXPECT_EQ(tokens_of(c.text), expected);
  }
}

// The rule that takes off the ")" of an unterminated string also looks past trailing white space
// after it; the ")" and that white space go together.
TEST(MdsTokenizer, ParenthesisFollowedByWhiteSpaceIsTakenOffWithIt) {
  LogCapture capture;
  EXPECT_EQ(tokens_of("\"SWORD) \""), (Tokens{{S, "SWORD"}, {MdsToken::END_OF_FILE, ""}}));
  // The line feed ends the string, which leaves a ")" and a carriage return at its tail. Both must
  // go, or the value would not be plain SWORD.
  EXPECT_EQ(tokens_of("x (\"SWORD)\r\ny"),
            (Tokens{{K, "x"}, {S, "SWORD"}, {K, "y"}, {MdsToken::END_OF_FILE, ""}}));
  // Without a ")" in front of it, trailing white space is part of the value and stays.
  EXPECT_EQ(tokens_of("\"a b \""), (Tokens{{S, "a b "}, {MdsToken::END_OF_FILE, ""}}));
}

TEST(MdsTokenizer, WarnsAboutIllegalCharactersSingleSlashesAndOpenStrings) {
  struct Case {
    // A std::string, because one case has a NUL in the middle and a plain C string would end
    // there.
    std::string text;
    Tokens tokens;
    std::vector<std::string> warnings;
  };
  // The reported column is one past the offending character: "#" stands in column 1 and is
  // reported at 2. In "a / b c" the slash is in column 3 and the warning says 4. Each illegal byte
  // gives its own NOTHING token and scanning goes on, so the two bytes of one UTF-8 letter give
  // two tokens and two warnings.
  const Case cases[] = {
      {"#", {{MdsToken::NOTHING, ""}}, {warning(1, 2, "Illegal token")}},
      {"a\n#b", {{K, "a"}, {MdsToken::NOTHING, ""}, {K, "b"}}, {warning(2, 2, "Illegal token")}},
      {"+1", {{MdsToken::NOTHING, ""}, {I, "1"}}, {warning(1, 2, "Illegal token")}},
      {std::string("a\0b", 3),
       {{K, "a"}, {MdsToken::NOTHING, ""}, {K, "b"}},
       {warning(1, 3, "Illegal token")}},
      {"\xC3\xA4",
       {{MdsToken::NOTHING, ""}, {MdsToken::NOTHING, ""}},
       {warning(1, 2, "Illegal token"), warning(1, 3, "Illegal token")}},
      {"a / b c\nd", {{K, "a"}, {K, "d"}}, {warning(1, 4, "comments must start with two slashes")}},
      {"a /\nb\nc", {{K, "a"}, {K, "c"}}, {warning(1, 4, "comments must start with two slashes")}},
      {"x /", {{K, "x"}}, {warning(1, 4, "comments must start with two slashes")}},
      {"\"ABC\nx", {{S, "ABC"}, {K, "x"}}, {warning(1, 6, "String not terminated")}},
      {"  \"AB", {{S, "AB"}}, {warning(1, 6, "String not terminated")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    LogCapture capture;
    Tokens expected = c.tokens;
    expected.emplace_back(MdsToken::END_OF_FILE, "");
    EXPECT_EQ(tokens_of(c.text), expected);
    EXPECT_EQ(capture.texts(LogLevel::WARNING, "ModelScript"), c.warnings);
    // Counting all entries also catches messages logged at another level or under another
    // category, which the line above would filter out.
    EXPECT_EQ(capture.entries().size(), c.warnings.size());
  }
}

// A file stream learns of its end only from a failed read; the last token must still end there.
TEST(MdsTokenizer, FileStreamsEndAfterTheLastToken) {
  // The texts end in an integer, an open string, a float and a comment, so in each of them it is
  // the end of input that finishes the last item. The in-memory result serves as the reference.
  for (const char* text : {"ani 12", "ani \"x", "a 1.", "a // c"}) {
    SCOPED_TRACE(text);
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fputs(text, file);
    // Besides going back to the start, C requires a repositioning call between writing to a stream
    // and reading from it.
    std::rewind(file);
    auto r = Read::from(file);
    LogCapture capture;
    EXPECT_EQ(tokens_of(r.get()), tokens_of(text));
    std::fclose(file);
  }
}

TEST(MdsTokenizer, CountsLinesAndColumns) {
  struct Case {
    const char* text;
    int tokens;
    const char* location;
  };
  // The location is that of the next unread character, counted from 1. After one token of "ab cd"
  // it is column 3, so the blank behind the token has not been counted yet.
  const Case cases[] = {
      {"", 0, "line 1 column 1"},
      {"ab", 1, "line 1 column 3"},
      {"ab cd", 1, "line 1 column 3"},
      {"ab\n  cd", 2, "line 2 column 5"},
      {"// x\nab", 1, "line 2 column 3"},
      // A "/" last on its line swallows the next line and counts the two as one.
      {"a /\nb\ncd", 2, "line 2 column 3"},
      {"\"ab\"", 1, "line 1 column 5"},
  };
  LogCapture capture;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = Read::from(skarda_kit::to_bytes(c.text));
    MdsTokenizer t{r.get()};
    for (int i = 0; i < c.tokens; ++i) EXPECT_NE(t.next(), MdsToken::END_OF_FILE);
    EXPECT_EQ(t.format_location(), c.location);
  }
}

TEST(MdsTokenizer, BacktrackRereadsTheTokenAndCountsItAgain) {
  auto r = Read::from(skarda_kit::to_bytes("  abc 7"));
  MdsTokenizer t{r.get()};
  ASSERT_EQ(t.next(), K);
  EXPECT_EQ(t.format_location(), "line 1 column 6");
  t.backtrack();
  ASSERT_EQ(t.next(), K);
  EXPECT_EQ(t.token_value(), "abc");
  // The first read counted two blanks and three letters, ending at column 6. Reading the three
  // letters again adds 3 to that, giving 9; the blanks are not read twice.
  EXPECT_EQ(t.format_location(), "line 1 column 9");
  ASSERT_EQ(t.next(), I);
  EXPECT_EQ(t.token_value(), "7");
  EXPECT_TRUE(t.eof());
  EXPECT_EQ(t.next(), MdsToken::END_OF_FILE);
  // Giving the end back reads nothing again.
  t.backtrack();
  EXPECT_EQ(t.next(), MdsToken::END_OF_FILE);
}

TEST(MdsTokenizer, NextLineDropsTheRestOfTheLineWithoutCounting) {
  auto r = Read::from(skarda_kit::to_bytes("a b c\nd"));
  MdsTokenizer t{r.get()};
  ASSERT_EQ(t.next(), K);
  t.next_line();
  ASSERT_EQ(t.next(), K);
  EXPECT_EQ(t.token_value(), "d");
  // Only "a" and "d" were counted, so the column is 1 + 2 = 3 and the line is still 1, although
  // "d" stands on the second line.
  EXPECT_EQ(t.format_location(), "line 1 column 3");
  t.next_line();
  EXPECT_EQ(t.next(), MdsToken::END_OF_FILE);
}
}  // namespace
