/*
 * Turns archive text into 32-bit integers and floats by hand-written digit loops and from_chars,
 * so no locale is involved. The two strict integer forms share one scan, which gathers sign and
 * magnitude without judging them; each form then applies its own range and throws. The wrapping
 * form runs its own loop and accepts whatever it finds.
 */
#include <skarda/archive/number.h>

#include <charconv>
#include <stdexcept>
#include <string>

namespace skarda::detail {
namespace {
struct Digits {
  bool negative           = false;
  bool any                = false;
  bool overflow           = false;  // the magnitude went past 2^32 - 1
  std::uint64_t magnitude = 0;
};

// Text after the digits is ignored: "  -12abc" gives negative and magnitude 12, while "-" alone
// leaves any false for the caller to refuse.
Digits scan(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_c_space(text[i])) ++i;
  Digits d;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) d.negative = text[i++] == '-';
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    d.any       = true;
    d.magnitude = d.magnitude * 10 + static_cast<std::uint64_t>(text[i] - '0');
    // Tested after every digit, so the product stays below 2^36 and the 64-bit value cannot wrap,
    // however many digits follow.
    if (d.magnitude > 0xFFFFFFFFull) {
      d.overflow  = true;
      d.magnitude = 0x100000000ull;  // keep it bounded; any value above the limit will do
    }
  }
  return d;
}
}  // namespace

bool is_c_space(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::int32_t to_int(std::string_view text) {
  const Digits d = scan(text);
  if (!d.any) throw std::invalid_argument("stoi");
  // The negative side reaches one further: "-2147483648" is accepted, "2147483648" throws.
  const std::uint64_t limit = d.negative ? 0x80000000ull : 0x7FFFFFFFull;
  if (d.overflow || d.magnitude > limit) throw std::out_of_range("stoi");
  // Widened first, because 2147483648 has to be negated before it fits 32 bits.
  const auto m = static_cast<std::int64_t>(d.magnitude);
  return static_cast<std::int32_t>(d.negative ? -m : m);
}

std::uint32_t to_uint(std::string_view text) {
  const Digits d = scan(text);
  if (!d.any) throw std::invalid_argument("stoul");
  if (d.overflow) throw std::out_of_range("stoul");
  const auto m = static_cast<std::uint32_t>(d.magnitude);
  // "-1" gives 4294967295.
  return d.negative ? static_cast<std::uint32_t>(0u - m) : m;
}

float to_float(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_c_space(text[i])) ++i;
  // from_chars takes no plus sign; a second sign after it stays invalid.
  if (i + 1 < text.size() && text[i] == '+' && text[i + 1] != '-' && text[i + 1] != '+') ++i;
  float value       = 0;
  const char* first = text.data() + i;
  const char* last  = text.data() + text.size();
  // The end pointer in the result is not looked at, so "1.5abc" gives 1.5.
  const auto result = std::from_chars(first, last, value, std::chars_format::general);
  if (result.ec == std::errc::invalid_argument) throw std::invalid_argument("stof");
  if (result.ec == std::errc::result_out_of_range) throw std::out_of_range("stof");
  return value;
}

std::uint32_t to_uint_wrapping(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_c_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint32_t value = 0;
  // Unsigned arithmetic wraps at each step: "4294967297" gives 1.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
  return negative ? 0u - value : value;
}
}  // namespace skarda::detail
