#pragma once
#include <cstdint>
#include <string_view>

namespace skarda::detail {
// Number conversions of the text parts of archives. They follow the rules of the standard
// string-to-number functions (leading whitespace, a sign, digits up to the first other
// character) but never consult the process locale, and the unsigned form is exactly 32 bits wide
// on every platform.

/// A signed 32-bit number. No digit: `std::invalid_argument`; outside the range: `std::out_of_range`.
std::int32_t to_int(std::string_view text);

/// An unsigned 32-bit number; a minus sign negates modulo 2^32. No digit: `std::invalid_argument`;
/// a magnitude above 4294967295: `std::out_of_range`.
std::uint32_t to_uint(std::string_view text);

/// The longest prefix (after whitespace) that forms a decimal, infinite or not-a-number float.
/// Nothing readable: `std::invalid_argument`; outside the float range: `std::out_of_range`.
float to_float(std::string_view text);

/// Lenient decimal conversion for object markers: whitespace, a sign, digits; no digit gives 0 and
/// the number keeps its low 32 bits whatever its length.
std::uint32_t to_uint_wrapping(std::string_view text);

bool is_c_space(char c) noexcept;
}  // namespace skarda::detail
