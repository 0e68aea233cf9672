#include "textcodec.h"

#include <cstring>
#include <stdexcept>

namespace Vantor {

namespace {

constexpr uint32_t kMaxCodePoint = 0x10FFFF;

bool isHighSurrogate(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool isLowSurrogate(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

bool writesAsQuestionMark(uint32_t cp) {
  if (cp == 0xFFFE || cp == 0xFFFF || cp > kMaxCodePoint) return true;
  // Only these surrogate values are refused; the rest of the range encodes as three bytes, which
  // existing text relies on.
  switch (cp) {
    case 0xD800:
    case 0xDB7F:
    case 0xDB80:
    case 0xDBFF:
    case 0xDC00:
    case 0xDF80:
    case 0xDFFF:
      return true;
    default:
      return false;
  }
}

size_t utf8Length(uint32_t cp) {
  if (writesAsQuestionMark(cp)) return 1;
  if (cp <= 0x7F) return 1;
  if (cp <= 0x7FF) return 2;
  if (cp <= 0xFFFF) return 3;
  return 4;
}

// Writes cp without a terminating NUL; returns the number of bytes written.
size_t encodeUtf8(uint32_t cp, char* out) {
  if (writesAsQuestionMark(cp)) {
    out[0] = '?';
    return 1;
  }
  if (cp <= 0x7F) {
    out[0] = char(cp);
    return 1;
  }
  if (cp <= 0x7FF) {
    out[0] = char(0xC0 | (cp >> 6));
    out[1] = char(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp <= 0xFFFF) {
    out[0] = char(0xE0 | (cp >> 12));
    out[1] = char(0x80 | ((cp >> 6) & 0x3F));
    out[2] = char(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = char(0xF0 | (cp >> 18));
  out[1] = char(0x80 | ((cp >> 12) & 0x3F));
  out[2] = char(0x80 | ((cp >> 6) & 0x3F));
  out[3] = char(0x80 | (cp & 0x3F));
  return 4;
}

// Reads the code point at s[i] and advances i. A high surrogate pairs only with a following low
// surrogate; otherwise it stands alone (and prints "?") and the next unit is decoded on its own,
// so a broken pair never swallows a valid character.
uint32_t nextCodePoint(std::u16string_view s, size_t& i) {
  const char16_t u = s[i++];
  if (!isHighSurrogate(u)) return u;
  if (i < s.size() && isLowSurrogate(s[i])) {
    const char16_t low = s[i++];
    return (uint32_t(u) - 0xD800) * 1024 + (uint32_t(low) - 0xDC00) + 0x10000;
  }
  return kMaxCodePoint + 1;  // not encodable: "?"
}

[[noreturn]] void invalidUtf8() {
  throw std::range_error("invalid utf-8");
}

size_t sequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC0 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  invalidUtf8();
}

// Decodes the sequence of length len at p (already checked to fit).
uint32_t decodeSequence(const uint8_t* p, size_t len) {
  switch (len) {
    case 1:
      return p[0];
    case 2:
      return (uint32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    case 3:
      return (uint32_t(p[0] & 0x0F) << 12) | (uint32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    default:
      return (uint32_t(p[0] & 0x07) << 18) | (uint32_t(p[1] & 0x3F) << 12) | (uint32_t(p[2] & 0x3F) << 6) |
             (p[3] & 0x3F);
  }
}

// A four-byte form can carry values up to 0x1FFFFF; those above U+10FFFF have no UTF-16 pair
// and become one "?".
size_t utf16Units(uint32_t v) {
  return (v > 0xFFFF && v <= kMaxCodePoint) ? 2 : 1;
}

}  // namespace

std::string TextCodec::toUtf8(std::u16string_view s) {
  size_t length = 0;
  for (size_t i = 0; i < s.size();) length += utf8Length(nextCodePoint(s, i));

  std::string result(length, '\0');
  char* out = result.data();
  for (size_t i = 0; i < s.size();) out += encodeUtf8(nextCodePoint(s, i), out);
  return result;
}

std::string TextCodec::toUtf8(const char16_t* s) {
  return toUtf8(std::u16string_view(s));
}

void TextCodec::toUtf8(uint32_t codePoint, char (&out)[5]) {
  const size_t n = encodeUtf8(codePoint, out);
  out[n]         = '\0';
}

std::u16string TextCodec::toUtf16(std::string_view s) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  const size_t size = s.size();

  size_t units = 0;
  for (size_t i = 0; i < size;) {
    const size_t len = sequenceLength(bytes[i]);
    if (len > size - i) invalidUtf8();
    units += (len == 4) ? utf16Units(decodeSequence(bytes + i, len)) : 1;
    i += len;
  }

  std::u16string result(units, u'\0');
  char16_t* out = result.data();
  for (size_t i = 0; i < size;) {
    const size_t len = sequenceLength(bytes[i]);
    const uint32_t v = decodeSequence(bytes + i, len);
    i += len;
    if (v > kMaxCodePoint) {
      *out++ = u'?';
    } else if (v > 0xFFFF) {
      *out++ = char16_t(0xD800 | ((v - 0x10000) >> 10));
      *out++ = char16_t(0xDC00 | (v & 0x3FF));
    } else {
      *out++ = char16_t(v);
    }
  }
  return result;
}

std::u16string TextCodec::toUtf16(const char* s) {
  return toUtf16(std::string_view(s, std::strlen(s)));
}

}  // namespace Vantor
