#include <skarda/host_path.h>
#include <skarda/stream/host_file_error.h>

#include <stdexcept>

namespace skarda::detail {
void fail_host_file(const std::filesystem::path& path, const char* what, const std::string& reason) {
  // The UTF-8 form: the narrow form of a Windows path is in the local code page, or fails.
  std::string text = "cannot read file \"" + host_path_utf8(path) + "\": " + what;
  if (!reason.empty()) text += " (" + reason + ")";
  throw std::length_error(text);
}
}  // namespace skarda::detail
