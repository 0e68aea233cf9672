/*
 * Reads SVG's compact text from left to right through one cursor, i, that moves forward over a
 * view of the caller's text. The view owns nothing, so that text must outlive the scanner. number
 * works on a local index and commits it to i at the end, which lets a caller stop at bad input
 * with the cursor still in front of it.
 */
#include "svgscanner.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace Vantor::Detail {

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

void SvgScanner::skipSpace() {
  while (!atEnd() && isSpace(s[i])) ++i;
}

void SvgScanner::skipSeparator() {
  skipSpace();
  if (consume(',')) skipSpace();
}

bool SvgScanner::consume(char c) {
  // peek gives '\0' at the end as well, so without atEnd a request for '\0' would step past the
  // text.
  if (peek() != c || atEnd()) return false;
  ++i;
  return true;
}

bool SvgScanner::consume(std::string_view word) {
  if (s.substr(i, word.size()) != word) return false;
  i += word.size();
  return true;
}

bool SvgScanner::number(float& out) {
  std::size_t j = i;
  const auto at = [&](std::size_t k) { return k < s.size() ? s[k] : '\0'; };
  bool negative = false;
  if (at(j) == '+' || at(j) == '-') negative = at(j++) == '-';
  // The sign is handled apart because from_chars does not accept a leading '+'.
  const std::size_t mantissa = j;
  std::size_t digits         = 0;
  while (isDigit(at(j))) ++j, ++digits;
  if (at(j) == '.') {
    ++j;
    while (isDigit(at(j))) ++j, ++digits;
  }
  // Digits on both sides of the dot count together: ".5" and "5." pass, "." and "-" fail.
  if (digits == 0) return false;
  if (at(j) == 'e' || at(j) == 'E') {
    std::size_t k = j + 1;
    if (at(k) == '+' || at(k) == '-') ++k;
    if (isDigit(at(k))) {
      while (isDigit(at(k))) ++k;
      j = k;
    }
  }
  double value      = 0;
  const char* first = s.data() + mantissa;
  const auto r      = std::from_chars(first, s.data() + j, value);
  if (r.ec != std::errc() || r.ptr != s.data() + j) return false;
  // A value such as 1e39 fits a double but not a float, and is refused here rather than becoming
  // infinite.
  if (!(std::fabs(value) <= double(std::numeric_limits<float>::max()))) return false;
  out = float(negative ? -value : value);
  i   = j;
  return true;
}

bool SvgScanner::flag(bool& out) {
  if (peek() != '0' && peek() != '1') return false;
  out = s[i++] == '1';
  return true;
}

bool SvgScanner::nextNumber(float& out) {
  skipSeparator();
  return number(out);
}

}  // namespace Vantor::Detail
