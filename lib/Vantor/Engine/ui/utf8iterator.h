#pragma once

#include <Vantor/utility/export.h>

#include <cstddef>
#include <cstdint>

namespace Vantor {

class Font;

// The forward reader of UTF-8 text for measuring and drawing. The top bits of continuation bytes are
// not checked; a lead byte 10xxxxxx or 11111xxx, or a sequence cut by the end, yields no code point and
// every loop over the text stops there. Stepping never passes the end.
class VANTOR_API Utf8Iterator {
 public:
  enum class Step : std::uint8_t {
    Ok        = 0,
    End       = 1,  // nothing left
    Malformed = 2,  // a lead byte of no known form
    Cut       = 3,  // a sequence that would run past the end
  };

  // Up to the terminating 0 (null reads as empty).
  explicit Utf8Iterator(const char* text);
  Utf8Iterator(const char* text, std::size_t size);

  // The code point at the current position, without moving.
  Step peek(char32_t& cp) const;
  Step peek(char32_t& cp, std::size_t& length) const;
  // Moves past the current code point; nothing at the end or on a bad sequence.
  void step();
  bool hasData() const { return str < end; }
  const char* position() const { return reinterpret_cast<const char*>(str); }
  const char* endOfText() const { return reinterpret_cast<const char*>(end); }

  // The iterator at which the next line begins, breaking at width w with fnt's letter geometry; the
  // width taken is added to x. Only line feed and 0 end a line by themselves.
  Utf8Iterator advanceByLine(int& x, int w, const Font& fnt) const;
  // The first step of it: past the letters of the current word that fit.
  Utf8Iterator advanceByWord(int& x, int w, const Font& fnt) const;

  static bool isSeparator(char32_t cp) { return cp == 0 || (cp >= 9 && cp <= 13) || cp == 32; }

  const std::uint8_t* str = nullptr;
  const std::uint8_t* beg = nullptr;
  const std::uint8_t* end = nullptr;

 private:
  Utf8Iterator at(const std::uint8_t* p) const;
};

}  // namespace Vantor
