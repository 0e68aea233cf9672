#pragma once

#include <cstddef>
#include <string_view>

namespace Vantor::Detail {

// The lexer under path data, point lists, transforms and lengths: numbers in the compact form SVG
// allows ("1.5.5" is 1.5 then .5, "1e-3-2" is 1e-3 then -2), one-digit arc flags and separators.
// A failed read consumes nothing.
class SvgScanner {
 public:
  explicit SvgScanner(std::string_view text) : s(text) {}

  bool atEnd() const { return i >= s.size(); }
  // The next character, or '\0' at the end.
  char peek() const { return atEnd() ? '\0' : s[i]; }
  std::size_t position() const { return i; }
  std::string_view rest() const { return s.substr(i); }

  void skipSpace();
  // Whitespace, at most one comma, whitespace.
  void skipSeparator();
  bool consume(char c);
  bool consume(std::string_view word);
  // A number whose magnitude fits a float; an exponent is taken only when digits follow it, so
  // "2em" reads as 2 before the unit.
  bool number(float& out);
  // An arc flag: a single '0' or '1', which may run straight into what follows.
  bool flag(bool& out);
  // Whitespace and separators, then a number.
  bool nextNumber(float& out);

 private:
  std::string_view s;
  std::size_t i = 0;
};

}  // namespace Vantor::Detail
