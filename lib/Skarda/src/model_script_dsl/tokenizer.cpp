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
    if (_m_buffer->eof()) {
      // Giving the end back must not read trailing blanks and comments a second time.
      _m_mark = _m_buffer->tell();
      return MdsToken::END_OF_FILE;
    }
    _m_mark      = _m_buffer->tell();
    const char c = _m_buffer->read_char();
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
  if (_m_buffer->read_char() != '/') warn("comments must start with two slashes");
  while (!_m_buffer->eof()) {
    if (_m_buffer->read_char() == '\n') break;
    ++_m_column;
  }
  ++_m_line;
  _m_column = 1;
}

MdsToken MdsTokenizer::read_keyword(char first) {
  _m_value.push_back(first);
  while (!_m_buffer->eof()) {
    const char c = _m_buffer->read_char();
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
  while (!_m_buffer->eof()) {
    char c = _m_buffer->read_char();
    ++_m_column;
    if (c == '.') {
      _m_value.push_back(c);
      is_float = true;
      if (_m_buffer->eof()) break;
      c = _m_buffer->read_char();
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
    if (_m_buffer->eof()) {
      warn("String not terminated");
      break;
    }
    const char c = _m_buffer->read_char();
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
  while (!_m_buffer->eof() && _m_buffer->read_char() != '\n') {
  }
}

void MdsTokenizer::warn(const char* what) const {
  Logger::log(LogLevel::WARNING, "ModelScript", "Syntax error (line %d, column %d): %s",
              static_cast<int>(_m_line), static_cast<int>(_m_column), what);
}
}  // namespace skarda
