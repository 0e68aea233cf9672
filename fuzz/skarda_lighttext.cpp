// Runs both light animation text parsers over the input.
#include <skarda/logger.h>
#include <skarda/vobs/light_animation.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  skarda::Logger::set(skarda::LogLevel::TRACE, [](skarda::LogLevel, const char*, const char*) {});
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto scales = skarda::parse_range_animation(text);
  const auto colors = skarda::parse_color_animation(text);
  // Every colour takes at least one character of the text.
  if (colors.size() > size || scales.size() > size) __builtin_trap();
  return 0;
}
