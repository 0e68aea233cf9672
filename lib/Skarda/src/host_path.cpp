/*
 * Converts between UTF-8 text and filesystem paths by way of char8_t, the character type that
 * std::filesystem takes as UTF-8 on every platform.
 */
#include <skarda/host_path.h>

namespace skarda {
std::filesystem::path host_path(std::string_view utf8) {
  return std::filesystem::path(
      std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string host_path_utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {reinterpret_cast<const char*>(text.data()), text.size()};
}
}  // namespace skarda
