#include <skarda/logger.h>
#include <skarda/vobs/light_animation.h>

#include <cctype>
#include <charconv>
#include <cstdint>

namespace skarda {
namespace {
constexpr const char* logger_name = "LightPreset";

bool is_space(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

void skip_space(std::string_view text, std::size_t& at) {
  while (at < text.size() && is_space(text[at])) ++at;
}

/// An unsigned decimal number after optional white space, kept to its low 8 bits as it is
/// accumulated so that no length of digits can overflow. No digit there reads 0 and consumes
/// only the white space.
std::uint8_t read_number(std::string_view text, std::size_t& at) {
  skip_space(text, at);
  std::uint8_t n = 0;
  for (; at < text.size() && is_digit(text[at]); ++at)
    n = static_cast<std::uint8_t>(n * 10u + static_cast<unsigned>(text[at] - '0'));
  return n;
}
}  // namespace

std::vector<float> parse_range_animation(std::string_view text) {
  std::vector<float> scales;
  std::size_t at = 0;
  for (;;) {
    skip_space(text, at);
    if (at >= text.size()) break;
    float value     = 0;
    const char* end = text.data() + text.size();
    const auto res  = std::from_chars(text.data() + at, end, value);
    if (res.ec != std::errc{}) break;
    scales.push_back(value);
    at = static_cast<std::size_t>(res.ptr - text.data());
    // "0.5x" is not a number either: the rest of the text is ignored from there on.
    if (at < text.size() && !is_space(text[at])) break;
  }
  return scales;
}

std::vector<Color> parse_color_animation(std::string_view text) {
  std::vector<Color> colors;
  std::size_t at = 0;
  for (;;) {
    skip_space(text, at);
    if (at >= text.size()) break;

    if (is_digit(text[at])) {
      const std::uint8_t n = read_number(text, at);
      colors.emplace_back(n, n, n, 255);
      continue;
    }

    const char open = text[at++];
    if (open != '(')
      Logger::log(LogLevel::WARNING, logger_name, "Failed parsing `colorAniList`: invalid char '%c'", open);

    const std::uint8_t r = read_number(text, at);
    const std::uint8_t g = read_number(text, at);
    const std::uint8_t b = read_number(text, at);
    skip_space(text, at);
    const char close = at < text.size() ? text[at++] : ' ';
    if (close != ')')
      Logger::log(LogLevel::WARNING, logger_name, "Failed parsing `colorAniList`: expected ')', got '%c'",
                  close);
    colors.emplace_back(r, g, b, 255);
  }
  return colors;
}
}  // namespace skarda
