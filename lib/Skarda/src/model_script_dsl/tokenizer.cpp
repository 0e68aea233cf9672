#include <skarda/logger.h>
#include <skarda/model_script_dsl/tokenizer.h>
#include <skarda/stream.h>

namespace skarda {
namespace {
// Only ASCII counts: bytes above 127 are illegal characters, whatever the locale says.
bool is_space(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_letter(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) noexcept {
  return c >= '0' && c <= '9';
}
bool continues_keyword(char c) noexcept {
  return is_letter(c) || is_digit(c) || c == '.' || c == '_' || c == '-';
}
}  // namespace

MdsTokenizer::MdsTokenizer(Read* stream) : _m_buffer(stream) {}

MdsToken MdsTokenizer::next() {
  _m_value.clear();
  for (;;) {
    // At the end the mark stays there too: giving the end back must not read trailing blanks and
    // comments a second time.
    _m_mark = _m_buffer->tell();
    char c;
    if (!take(c)) return MdsToken::END_OF_FILE;
    ++_m_column;

    if (is_space(c)) {
      if (c == '\n') {
        ++_m_line;
        _m_column = 1;
      }
      continue;
    }
    if (c == '(' || c == ')' || c == ';') continue;
    if (c == '/') {
      skip_comment();
      continue;
    }
    if (is_letter(c) || c == '*' || c == '.' || c == '_') return read_keyword(c);
    if (is_digit(c) || c == '-') return read_number(c);
    if (c == '"') return read_string();
    if (c == '{') return MdsToken::LBRACE;
    if (c == '}') return MdsToken::RBRACE;
    if (c == ':') return MdsToken::COLON;

    warn("Illegal token");
    return MdsToken::NOTHING;
  }
}

void MdsTokenizer::skip_comment() {
  // The second character is taken unseen: a "/" last on its line swallows its own line feed, and
  // the comment then runs through the following line.
  char c;
  if (!take(c) || c != '/') warn("comments must start with two slashes");
  while (take(c) && c != '\n') ++_m_column;
  ++_m_line;
  _m_column = 1;
}

MdsToken MdsTokenizer::read_keyword(char first) {
  _m_value.push_back(first);
  char c;
  while (take(c)) {
    ++_m_column;
    if (!continues_keyword(c)) {
      put_back();
      break;
    }
    _m_value.push_back(c);
  }
  return MdsToken::KEYWORD;
}

MdsToken MdsTokenizer::read_number(char first) {
  _m_value.push_back(first);
  bool is_float = false;
  char c;
  while (take(c)) {
    ++_m_column;
    if (c == '.') {
      _m_value.push_back(c);
      is_float = true;
      if (!take(c)) break;
      ++_m_column;
    }
    if (!is_digit(c)) {
      put_back();
      break;
    }
    _m_value.push_back(c);
  }
  return is_float ? MdsToken::FLOAT : MdsToken::INTEGER;
}

MdsToken MdsTokenizer::read_string() {
  for (;;) {
    char c;
    if (!take(c)) {
      warn("String not terminated");
      break;
    }
    ++_m_column;
    if (c == '"') break;
    if (c == '\n') {
      warn("String not terminated");
      put_back();
      break;
    }
    _m_value.push_back(c);
  }

  std::size_t end = _m_value.size();
  while (end > 0 && is_space(_m_value[end - 1])) --end;
  if (end > 0 && _m_value[end - 1] == ')') _m_value.resize(end - 1);
  return MdsToken::STRING;
}

bool MdsTokenizer::take(char& c) {
  // A short read, not a NUL byte, is the end; and only a character actually read is put back.
  // File-backed streams report their end only after a read has failed, and a put-back there would
  // step before the last character and read it forever.
  return _m_buffer->read(&c, 1) == 1;
}

void MdsTokenizer::put_back() {
  _m_buffer->seek(-1, Whence::CUR);
  --_m_column;
}

void MdsTokenizer::backtrack() {
  _m_buffer->seek(static_cast<ssize_t>(_m_mark), Whence::BEG);
}

bool MdsTokenizer::eof() const {
  return _m_buffer->eof();
}

std::string MdsTokenizer::format_location() const {
  return "line " + std::to_string(_m_line) + " column " + std::to_string(_m_column);
}

void MdsTokenizer::next_line() {
  char c;
  while (take(c) && c != '\n') {
  }
}

void MdsTokenizer::warn(const char* what) const {
  Logger::log(LogLevel::WARNING, "ModelScript", "Syntax error (line %d, column %d): %s",
              static_cast<int>(_m_line), static_cast<int>(_m_column), what);
}
}  // namespace skarda
