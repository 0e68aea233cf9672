#pragma once

#include <Vantor/utility/export.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace Vantor {

// Conversions between UTF-8 and UTF-16. Encoding never fails: what cannot be written becomes "?".
// Decoding UTF-8 rejects malformed structure (bad lead bytes, truncated sequences) with
// std::range_error "invalid utf-8"; continuation bytes are masked, not validated.
class VANTOR_API TextCodec final {
 public:
  TextCodec() = delete;

  static std::string toUtf8(std::u16string_view s);
  static std::string toUtf8(const char16_t* s);
  // One code point as UTF-8 and a NUL (up to four bytes and the NUL).
  static void toUtf8(uint32_t codePoint, char (&out)[5]);

  static std::u16string toUtf16(std::string_view s);
  static std::u16string toUtf16(const char* s);
};

}  // namespace Vantor
