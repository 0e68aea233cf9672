#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace skarda {
class Read;

enum class MdsToken : std::int32_t {
  KEYWORD     = 0,
  INTEGER     = 1,
  FLOAT       = 2,
  STRING      = 3,
  RBRACE      = 6,
  LBRACE      = 7,
  COLON       = 8,
  END_OF_FILE = 9,
  /// An illegal character, which no step of the parser accepts.
  NOTHING = 10,
};

/// Splits model-script text into tokens, one character at a time straight from the stream.
/// "(", ")" and ";" are skipped like white space; complaints are logged as warnings under
/// "ModelScript" and reading goes on.
///
/// A string value loses one trailing ")": an unterminated string runs on to the parenthesis that
/// closes its statement. When white space follows that ")" (an unterminated string in a file with
/// CR LF line ends leaves a CR behind it) the ")" is taken off together with that white space.
class MdsTokenizer {
 public:
  /// `stream` is not owned and must outlive the tokenizer.
  explicit MdsTokenizer(Read* stream);

  MdsToken next();
  /// The last token's text; empty for braces, the colon, the end and illegal characters.
  [[nodiscard]] const std::string& token_value() const noexcept { return _m_value; }
  /// Moves the stream back so that the next `next()` reads the last token again. The line and
  /// column counters stay where they are.
  void backtrack();
  [[nodiscard]] bool eof() const;
  /// "line L column C".
  [[nodiscard]] std::string format_location() const;
  /// Drops characters up to and including the next line feed, without counting it.
  void next_line();

 private:
  MdsToken read_keyword(char first);
  MdsToken read_number(char first);
  MdsToken read_string();
  void skip_comment();
  bool take(char& c);
  void put_back();
  void warn(const char* what) const;

  Read* _m_buffer;
  std::uint32_t _m_line   = 1;
  std::uint32_t _m_column = 1;
  std::string _m_value;
  std::size_t _m_mark = 0;
};
}  // namespace skarda
